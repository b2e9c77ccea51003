#pragma once

// Registers the six global shortcuts from the stored settings, replacing the
// ones registered before.
class HotKeyRegistrar {
public:
    virtual ~HotKeyRegistrar() = default;
    virtual void registerGlobalHotkeys() = 0;
};
