/*
 * Builds the welcome panel as a column of fixed width, with a picture painted at run time and a
 * framed sample sentence. Text heights depend on font, text and width together, so
 * keepTextHeights() runs once the layout is set up and again when setUpSelectableText() changes
 * the font.
 */
#include "app/onboarding/welcome.h"

#include "viewkit/colors.h"
#include "viewkit/text_styles.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

using namespace viewkit;

const QString Welcome::sampleText = QStringLiteral("Highlight this text with your cursor and press Ctrl+C twice!");

QImage doubleCopyImage() {
    // Twice the 283 by 79 at which the panel shows it, so the 44-pixel letters appear at 22. The
    // transparent fill lets the panel show around the rounded corners.
    QImage image(566, 158, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(44);
    painter.setFont(font);
    // The outline is 3 wide and centred on the edge, so it reaches 1.5 beyond `rect`; the caps
    // keep 4 from the image border so that it is not cut off.
    auto keycap = [&](QRectF rect, const QString& label) {
        QPainterPath path;
        path.addRoundedRect(rect, 18, 18);
        painter.fillPath(path, QColor(60, 50, 80));
        painter.strokePath(path, QPen(QColor(210, 210, 212), 3));
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(rect, Qt::AlignCenter, label);
    };
    const QString keys = QStringLiteral("Ctrl C");
    // The caps span 4 to 234 and 332 to 562, which leaves the 98 between them for the plus sign.
    keycap(QRectF(4, 4, 230, 150), keys);
    keycap(QRectF(332, 4, 230, 150), keys);
    // The cap's label leaves the pen white, so the outline's grey is set again for the plus sign.
    painter.setPen(QColor(210, 210, 212));
    painter.drawText(QRectF(234, 4, 98, 150), Qt::AlignCenter, QStringLiteral("+"));
    return image;
}

Welcome::Welcome(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      spacerTopView(new PlainBox),
      titleView(QLVTextField::labelWithString(QString())),
      instructionsTextView(QLVTextField::labelWithString(QString())),
      imageView(new QLVImageView),
      tryItTextView(QLVTextField::labelWithString(QString())),
      selectableTextContainerView(new PlainBox),
      selectableTextView(new QLabel),
      spacerBottomView(new PlainBox) {
    build();
}

Welcome::Welcome(bool serviceEnabled) : Welcome(Parameters{serviceEnabled, {}}) {}

void Welcome::setUpViews() {
    for (QLVTextField* label : {titleView, instructionsTextView, tryItTextView}) {
        label->setLineBreakMode(LineBreakMode::byWordWrapping);
    }
    titleView->setAttributedStringValue(TextStyles::headline().apply(QStringLiteral("Welcome to Quillarium")));
    instructionsTextView->setAttributedStringValue(TextStyles::subheadline().apply(QStringLiteral(
        "Quillarium makes it easy to save snippets of text. To save a new snippet, select some text in any app "
        "and press \"copy\" twice (within 1 second).")));
    imageView->setImage(doubleCopyImage());
    imageView->setResizingMode(ResizingMode::scaleAspectFit);
    tryItTextView->setAttributedStringValue(TextStyles::subheadline().apply(QStringLiteral("Try it on the text below:")));
    selectableTextContainerView->setBorderColor(Colors::app1());
    selectableTextContainerView->setBorderWidth(1);
    selectableTextView->setWordWrap(true);
    selectableTextView->setText(sampleText);
    selectableTextView->setFont(TextStyles::regularWhite().font());
    QPalette palette = selectableTextView->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    selectableTextView->setPalette(palette);
}

void Welcome::setUpConstraints() {
    setFixedWidth(640);
    auto* column = makeBoxLayout(this, QBoxLayout::TopToBottom, {100, 0, 100, 0});
    column->addWidget(spacerTopView, 1);
    column->addWidget(titleView);
    column->addSpacing(36);
    column->addWidget(instructionsTextView);
    column->addSpacing(36);
    // Exactly half the painted size both ways, so aspect-fit scaling leaves no empty bands.
    imageView->setFixedSize(283, 79);
    column->addWidget(imageView, 0, Qt::AlignLeft);
    column->addSpacing(40);
    column->addWidget(tryItTextView);
    column->addSpacing(24);
    column->addWidget(selectableTextContainerView);
    column->addSpacing(30);
    column->addWidget(spacerBottomView, 1);
    auto* frame = makeBoxLayout(selectableTextContainerView, QBoxLayout::LeftToRight, {9, 7, 9, 7});
    frame->addWidget(selectableTextView);
    // Has to come after setUpViews() has given the labels their texts and fonts, since the heights
    // are measured from them.
    keepTextHeights();
}

void Welcome::keepTextHeights() {
    // Repeats the fixed width and side margins from setUpConstraints(), 640 - 200 = 440; a change
    // there has to be made here too.
    constexpr int column = 640 - 2 * 100;
    for (QLVTextField* label : {titleView, instructionsTextView, tryItTextView}) {
        label->setMinimumHeight(label->heightForWidth(column));
    }
    // The frame's side margins of 9 take 18 more, so the sentence is measured at 422.
    selectableTextView->setMinimumHeight(selectableTextView->heightForWidth(column - 2 * 9));
}

void Welcome::setUpSelectableText() {
    // Plain text keeps the label from guessing at markup in the sentence.
    selectableTextView->setTextFormat(Qt::PlainText);
    selectableTextView->setText(selectableTextView->text());
    selectableTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(15);
    selectableTextView->setFont(font);
    // The new font can wrap the sentence differently, so the minimum heights are measured again.
    keepTextHeights();
}
