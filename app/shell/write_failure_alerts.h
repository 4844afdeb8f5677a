#pragma once
#include "platform/alerts.h"

// Settings and the autostart entry are written as the user changes them,
// with no dialog of their own; while the returned object lives, a file
// among them that cannot be written is told in an alert (from the event
// loop, never inside the write), once until it can be written again.
class WriteFailureAlerts {
public:
    explicit WriteFailureAlerts(platform::Alerts& alerts);
    ~WriteFailureAlerts();
    WriteFailureAlerts(const WriteFailureAlerts&) = delete;
    WriteFailureAlerts& operator=(const WriteFailureAlerts&) = delete;
};
