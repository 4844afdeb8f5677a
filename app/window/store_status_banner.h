#pragma once
#include <QLabel>

// A band above the notes content that tells of a store fault, wrapped so
// that the whole text shows at any window width; hidden while there is
// nothing to tell.
class StoreStatusBanner final : public QLabel {
    Q_OBJECT
public:
    explicit StoreStatusBanner(QWidget* parent = nullptr);
    void tell(const QString& text);
};
