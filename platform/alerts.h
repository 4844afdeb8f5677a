#pragma once
#include <string>
#include <vector>

class QWidget;

namespace platform {

// One modal alert: a message, an optional informative text and its buttons.
// The first button is the default and the one Escape or closing the alert
// picks, so it must be the choice that loses nothing.
struct AlertRequest {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // empty: a single "OK"
    bool warning = false;              // shown with the warning icon
};

// Modal alerts behind an interface, so that tests answer them instead of a
// person. run() returns the index of the chosen button.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual int run(const AlertRequest& request) = 0;
};

// QMessageBox, parented to the given window when there is one.
class QtAlerts final : public Alerts {
public:
    explicit QtAlerts(QWidget* parent = nullptr) : parent_(parent) {}
    int run(const AlertRequest& request) override;
    void setParent(QWidget* parent) { parent_ = parent; }

private:
    QWidget* parent_;
};

}  // namespace platform
