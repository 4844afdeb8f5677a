#pragma once
#include <QAction>
#include <QMenu>
#include <concepts>
#include <vector>

#include "viewkit/component.h"

namespace viewkit {

// What a context menu needs of an entry: whether it is a separator, and
// otherwise its title.
template <class Item>
concept ContextMenuItem = requires(const Item& item) {
    { item.isSeparator() } -> std::convertible_to<bool>;
    { item.title() } -> std::convertible_to<QString>;
};

// A menu built from a list of item values; the chosen entry's item is
// reported through onAction.
template <ContextMenuItem Item>
class ContextMenu : public QMenu {
public:
    explicit ContextMenu(const QString& title = QString(), QWidget* parent = nullptr) : QMenu(title, parent) {}

    const Callback<void(const Item&)>& onAction() const { return onAction_; }
    void setOnAction(Callback<void(const Item&)> callback) { onAction_ = std::move(callback); }

    const std::vector<Item>& contextMenuItems() const { return items_; }
    void setContextMenuItems(std::vector<Item> items) {
        items_ = std::move(items);
        for (QAction* entry : actions()) {
            removeAction(entry);
            if (entry->parent() == this) entry->deleteLater();
        }
        for (size_t index = 0; index < items_.size(); ++index) {
            const Item& item = items_[index];
            if (item.isSeparator()) {
                addSeparator();
                continue;
            }
            QAction* entry = addAction(item.title());
            entry->setProperty(itemIndexKey, QVariant::fromValue<qulonglong>(index));
            connect(entry, &QAction::triggered, this, [this, entry] { handleAction(entry); });
        }
    }

    // Calls onAction with the entry's item; an entry that carries none of
    // this menu's items is ignored.
    void handleAction(QAction* entry) {
        const QVariant index = entry ? entry->property(itemIndexKey) : QVariant();
        if (!index.isValid() || index.typeId() != QMetaType::ULongLong) return;
        const qulonglong position = index.toULongLong();
        if (position >= items_.size() || !onAction_) return;
        const Item item = items_[position];
        onAction_(item);
    }

private:
    static constexpr const char* itemIndexKey = "contextMenuItemIndex";

    Callback<void(const Item&)> onAction_;
    std::vector<Item> items_;
};

}  // namespace viewkit
