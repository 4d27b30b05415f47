#pragma once
// The engine's PulseAudio sound cards play and record through streams of ours. The media
// library's own PulseAudio streams ask the server for 20 ms in all (it then wants data every
// 5 ms) and hand every packet to a thread of their own: some 400 wake-ups a second in a call.
// Ours ask for 20 ms blocks and are served by the media ticker inside its own ticks, with no
// thread of their own; the streams of one ticker (a call's microphone and speaker) share one
// connection. The cards stay the media library's (the same names, ids, capabilities
// and device detection), so device choices, the device watch and saved settings are untouched.

// Makes every PulseAudio card of the media library, present and future, open our streams. Once
// per process, before the first stream is opened; false when that library has no such cards.
bool UsePhonePulseStreams();

struct _MSFilter;
// Whether a sound output filter is one of our playback streams and its sink is headphones, a
// headset or a handset (as the server describes the sink): what it plays cannot reach the
// microphone through the air, so the call needs no echo canceller.
bool PlaysIntoWornDevice(const _MSFilter* sink);
