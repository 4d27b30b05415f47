#pragma once
// A call's media ticker runs its audio graph every 10 ms, twice per 20 ms RTP packet, and waits
// for each tick in 10 ms naps; every run and every wake-up costs the same whatever little it
// carries. Once the call's audio runs, one run per packet does the same work.
struct _MediaStream;

// Lets the ticker of a running audio stream run its graph once every 20 ms and sleep until the
// next run in one go, when the packets it sends are a whole number of 20 ms long. Idempotent;
// false when the stream keeps its 10 ms ticks. Window thread.
bool TickOncePerPacket(_MediaStream* audio);
