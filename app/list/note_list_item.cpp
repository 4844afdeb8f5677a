/*
 * Builds one row's tree of views and fills it with the row's values. The constructor makes the
 * subviews and text styles and then calls build(); setUpViews() holds the looks that do not depend
 * on a note, setUpConstraints() nests the views in box layouts, and update() copies the values of
 * current() into them. Besides the texts, a row's values decide only whether the badge and the pin
 * mark are hidden.
 */
#include "app/list/note_list_item.h"

#include "viewkit/colors.h"
#include "viewkit/text_styles.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace viewkit;

namespace {

class Box final : public Component {
public:
    Box() { build(); }
};

// Passing host to the constructor installs the layout on it, and a widget holds just one, so call
// this once per host. Margins are set even when zero, because Qt otherwise takes them from the
// style.
QBoxLayout* boxLayout(QWidget* host, QBoxLayout::Direction direction, QMargins margins = {}, int spacing = 0) {
    auto* layout = new QBoxLayout(direction, host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

QImage pinImage() {
    // Drawn at twice the size so that it stays sharp on dense screens.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show in the corners outside the rounded
    // square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 24, 24), 5, 5);
    painter.fillPath(square, QColor(210, 210, 212));
    // Without a pen the shapes keep their exact sizes. They overlap so that the pin has no gaps:
    // the head ends at y 13, the collar spans 11 to 13.5 and the needle 13 to 20.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 10, 27));
    painter.drawEllipse(QRectF(7, 4, 10, 9));          // head
    painter.drawRect(QRectF(6, 11, 12, 2.5));          // collar
    painter.drawRect(QRectF(11, 13, 2, 7));            // needle
    return image;
}

NoteListItem::NoteListItem(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      innerView(new Box),
      line1ContainerView(new Box),
      pinImageView(new QLVImageView),
      line1View(QLVTextField::labelWithString(QString())),
      line2View(QLVTextField::labelWithString(QString())),
      spacerView(new Box),
      bottomRowView(new Box),
      dateContainerView(new Box),
      dateView(QLVTextField::labelWithString(QString())),
      languageContainerView(new Box),
      languageView(QLVTextField::labelWithString(QString())),
      dividerView(new Box),
      line1ViewTextStyle(TextStyles::noteListTitle()),
      line2ViewTextStyle(TextStyles::noteListTitle()),
      dateViewTextStyle(TextStyles::noteListDate()),
      languageViewTextStyle(TextStyles::noteListLanguage()) {
    build();
}

NoteListItem::NoteListItem(const QString& line1, const QString& line2, const QString& date,
                           const std::optional<QString>& language, bool pinned)
    : NoteListItem(Parameters{line1, line2, date, language, pinned}) {}

void NoteListItem::setUpViews() {
    for (QLVTextField* label : {line1View, line2View, dateView, languageView}) {
        label->setLineBreakMode(LineBreakMode::byWordWrapping);
    }
    line1View->setMaximumNumberOfLines(1);
    line2View->setMaximumNumberOfLines(1);
    // A name the pill cannot hold ends in an ellipsis, never cut silently.
    languageView->setMaximumNumberOfLines(1);
    pinImageView->setImage(pinImage());
    pinImageView->setResizingMode(ResizingMode::scaleAspectFit);
    languageContainerView->setFillColor(Colors::app0());
    languageContainerView->setCornerRadius(8);
    dividerView->setFillColor(Colors::app2());
}

void NoteListItem::setUpConstraints() {
    // Box layouts leave hidden children out, which moves the first line
    // beside the pin mark and the date's end to the badge exactly when
    // those are shown.
    setFixedHeight(rowHeight);
    // Of the 80 pixels of height the divider takes 1 and innerView 79; inner margins of 12 above
    // and below leave 55 for the text lines, spacer and bottom row.
    auto* column = boxLayout(this, QBoxLayout::TopToBottom);
    column->addWidget(innerView, 1);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(20, 0, 0, 0);
    dividerRow->addWidget(dividerView);
    dividerView->setFixedHeight(1);
    // Until it joins column, dividerRow belongs to no widget; this step also makes dividerView a
    // child of the row.
    column->addLayout(dividerRow);

    auto* inner = boxLayout(innerView, QBoxLayout::TopToBottom, {20, 12, 20, 12});
    inner->addWidget(line1ContainerView);
    inner->addWidget(line2View);
    // The only stretch in this column, so spare height goes here and the date stays at the bottom.
    inner->addWidget(spacerView, 1);
    inner->addWidget(bottomRowView);

    auto* line1Row = boxLayout(line1ContainerView, QBoxLayout::LeftToRight, {}, 6);
    pinImageView->setFixedSize(12, 12);
    line1Row->addWidget(pinImageView, 0, Qt::AlignVCenter);
    line1Row->addWidget(line1View, 1);

    auto* bottomRow = boxLayout(bottomRowView, QBoxLayout::LeftToRight);
    bottomRow->addWidget(dateContainerView, 1);
    bottomRow->addWidget(languageContainerView);
    boxLayout(dateContainerView, QBoxLayout::LeftToRight)->addWidget(dateView);
    boxLayout(languageContainerView, QBoxLayout::LeftToRight, {8, 1, 8, 2})->addWidget(languageView);
}

void NoteListItem::update() {
    // Shown again below only for a language; otherwise the label keeps its former text, unseen.
    languageContainerView->setHidden(true);
    line1View->setAttributedStringValue(line1ViewTextStyle.apply(current().line1));
    line2View->setAttributedStringValue(line2ViewTextStyle.apply(current().line2));
    dateView->setAttributedStringValue(dateViewTextStyle.apply(current().date));
    if (current().language) {
        languageView->setAttributedStringValue(languageViewTextStyle.apply(*current().language));
        languageContainerView->setHidden(false);
    }
    pinImageView->setHidden(!current().pinned);
}
