#pragma once
// A private home whose settings hive is opened afresh: this thread's registry connections are
// dropped when it is set up and again before it goes.
#include "registry/registry.h"
#include "support/private_home.h"

class PrivateSettings : public PrivateHome {
public:
    PrivateSettings() { platform::reg::ResetConnections(); }
    ~PrivateSettings() { platform::reg::ResetConnections(); }
};
