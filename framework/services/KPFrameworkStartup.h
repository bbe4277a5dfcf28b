#pragma once

// What every executable that links the framework does first: install the framework's own providers of
// the services the model reaches through interfaces (the app directory, contact photos, reverse
// geocoding through the settings' service) and register the "lfile:" protocol with the URL loading
// system. The executable installs its host support itself. Calling it again changes nothing.
class KPFrameworkStartup final {
public:
    static void start();
};
