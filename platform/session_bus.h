#pragma once

namespace platform {

// True when this process is connected to a D-Bus session bus. Without one
// the first call writes one WARNING line and the program runs on without
// notifications and single-instance checks.
bool sessionBusAvailable();

}  // namespace platform
