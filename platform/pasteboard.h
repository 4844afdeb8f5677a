#pragma once
#include <QObject>
#include <QString>
#include <optional>

namespace platform {

// The general pasteboard: the CLIPBOARD selection only, never the mouse
// selection (every mouse selection would otherwise count as a copy).
class GeneralPasteboard {
public:
    virtual ~GeneralPasteboard() = default;
    // Raised at every change of the clipboard's content or owner.
    virtual long changeCount() const = 0;
    // The plain text on the clipboard; absent when it holds something else.
    virtual std::optional<QString> plainText() const = 0;
};

// Over QClipboard; needs a QGuiApplication.
class QtGeneralPasteboard final : public QObject, public GeneralPasteboard {
    Q_OBJECT
public:
    QtGeneralPasteboard();
    long changeCount() const override { return changeCount_; }
    std::optional<QString> plainText() const override;

private:
    long changeCount_ = 0;
};

}  // namespace platform
