#include "app/editor/editor_accessibility.h"

#include <Qsci/qsciscintillabase.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>

namespace {

// Follows the activation observer: the platform reports a tool that starts
// listening through it.
bool toolListening = false;

bool listening() { return toolListening || QAccessible::isActive(); }

bool isFullEditorInterface(QAccessibleInterface* made) {
    return made != nullptr && made->textInterface() != nullptr;
}

QAccessibleInterface* plainEditorInterface(const QString& className, QObject* object) {
    if (listening() || className != QLatin1String("QsciScintillaBase")) {
        return nullptr;
    }
    auto* editor = qobject_cast<QWidget*>(object);
    return editor ? new QAccessibleWidget(editor, QAccessible::EditableText) : nullptr;
}

// Drops an interface made for the editor so that the next query asks the
// factories again.
void forgetInterface(QsciScintillaBase& editor) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&editor)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

// Once a tool listens, the plain interfaces make way for QScintilla's.
class EditorInterfacesRenewer final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        toolListening = active;
        if (!active) {
            return;
        }
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* editor = qobject_cast<QsciScintillaBase*>(widget);
            if (editor && !isFullEditorInterface(QAccessible::queryAccessibleInterface(editor))) {
                forgetInterface(*editor);
            }
        }
    }
};

}  // namespace

void useLightEditorAccessibility(QsciScintillaBase& editor) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        // The factory installed last is asked first.
        QAccessible::installFactory(plainEditorInterface);
        static EditorInterfacesRenewer renewer;
        QAccessible::installActivationObserver(&renewer);
    }
    // QScintilla may have made its interface while the view was built.
    if (!listening() && isFullEditorInterface(QAccessible::queryAccessibleInterface(&editor))) {
        forgetInterface(editor);
    }
}
