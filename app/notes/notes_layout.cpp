// The notes window's view tree and geometry: the list at the left edge, the
// divider, the editor column with the find bar above and the footer below,
// the welcome panel centred in the window and the first-note panel centred
// over the editor column.
#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/language_names.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "app/onboarding/first_note.h"
#include "app/onboarding/welcome.h"
#include "app/panels/note_info_footer.h"
#include "app/panels/note_search_header.h"
#include "platform/settings_store.h"
#include "viewkit/vertical_divider.h"

#include <QResizeEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <iterator>

namespace {
// Parents and wires the window's widgets, then works out every rectangle by hand, without Qt
// layouts. setUpConstraints picks the starting list width from the settings, and layoutContent
// derives all positions from the window's size, noteListWidth_ and noteViewTop_. Resizes and each
// step of the list's slide go through layoutContent, so a change to either field shows only after
// calling it.
constexpr int kListWidth = 300;
constexpr int kFindBarHeight = 41;
constexpr int kFooterHeight = 45;
constexpr int kFirstNoteWidth = 440;
}  // namespace

void ViewController::setUpViews() {
    noteListView_->onDeleteNote = [this](const QString& id) { deleteNote(id); };
    noteListView_->onPinNote = [this](const QString& id) { togglePin(id); };
    visualEffectView_->setParent(this);
    // Added in stacking order: later ones lie above earlier ones.
    for (QWidget* child : std::initializer_list<QWidget*>{noteListView_, verticalDivider_, noteView_, welcomeView_,
                                                          firstNoteView_, noteSearchHeaderView_, noteInfoFooter_}) {
        child->setParent(visualEffectView_);
    }
    welcomeView_->setUpSelectableText();
    // The stored setting is put in before the handler is attached, so filling in the initial state
    // cannot reach setLoginItem.
    welcomeView_->setServiceEnabled(services_.defaults.boolForKey(QString::fromLatin1(kLaunchHelperAtLoginKey)));
    welcomeView_->setOnChangeServiceEnabled([this](bool enabled) { setLoginItem(enabled); });
    firstNoteView_->setOnClickOk([this] { finishFirstNote(); });

    noteSearchHeaderView_->setOnChangeQueryText([this](const QString& text) { findInNote(text); });
    noteSearchHeaderView_->setOnSubmitQuery([this] { submitFindQuery(); });
    noteSearchHeaderView_->setOnFindNext([this] { findInDirection(false); });
    noteSearchHeaderView_->setOnFindPrevious([this] { findInDirection(true); });
    noteSearchHeaderView_->setOnDismiss([this] { dismissFindBar(); });

    noteInfoFooter_->setOnChangeTitleText([this](const QString& text) { changeTitle(text); });
    noteInfoFooter_->setOnSubmit([this] { endFooterEditing(); });
    noteInfoFooter_->setOnEscape([this] { endFooterEditing(); });
    noteInfoFooter_->setLanguageIds(languageNames());
    noteInfoFooter_->setOnChangeLanguageIndex([this](qint64 index) { model_->setLanguage(index); });

    // An explicit hide keeps these hidden when their parent is shown. The footer is not among
    // them, so it appears along with the parent.
    for (QWidget* hidden : std::initializer_list<QWidget*>{noteListView_, verticalDivider_, noteView_, welcomeView_,
                                                           firstNoteView_, noteSearchHeaderView_}) {
        hidden->hide();
    }
    // Keyboard focus walks list, editor, title, language. Inside the editor
    // Tab indents; Ctrl+Tab moves on.
    QWidget* const focusOrder[] = {noteListView_->tableView(), noteView_->editorWidget(),
                                   noteInfoFooter_->searchTextInputView, noteInfoFooter_->languageDropdownView};
    // Each call links one neighbouring pair, so they must run in list order. Qt needs both widgets
    // in the same window, which is why this follows the parenting above.
    for (size_t i = 1; i < std::size(focusOrder); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
}

void ViewController::setUpConstraints() {
    const QString key = QString::fromLatin1(kNoteListVisibleKey);
    // With no stored value the list starts out shown, at 300; a stored false gives width 0.
    const bool listVisible = services_.defaults.boolValueForKey(key).value_or(true);
    noteListWidth_ = listVisible ? kListWidth : 0;
    noteViewTop_ = kFindBarHeight;
    layoutContent();
}

void ViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

// For a window of 1000 by 700 with the list at 300, the editor column starts at 301 and is 699
// wide. The editor is 700 - 45 - 41 = 614 high and the footer starts at 655.
void ViewController::layoutContent() {
    const int width = this->width();
    const int height = this->height();
    visualEffectView_->setGeometry(0, 0, width, height);
    noteListView_->setGeometry(0, 0, noteListWidth_, height);
    verticalDivider_->setGeometry(noteListWidth_, 0, 1, height);
    const int editorLeft = noteListWidth_ + 1;
    // Clamped because a window narrower than the list would give a negative width: 200 - 301
    // becomes 0.
    const int editorWidth = std::max(0, width - editorLeft);
    noteView_->setGeometry(editorLeft, noteViewTop_, editorWidth, std::max(0, height - kFooterHeight - noteViewTop_));
    noteSearchHeaderView_->setGeometry(editorLeft, 0, editorWidth, kFindBarHeight);
    noteInfoFooter_->setGeometry(editorLeft, height - kFooterHeight, editorWidth, kFooterHeight);
    const int firstNoteWidth = std::min(kFirstNoteWidth, editorWidth);
    firstNoteView_->setGeometry(editorLeft + (editorWidth - firstNoteWidth) / 2, 0, firstNoteWidth, height);
    // The panel keeps the width it has, or takes 640 if it has none, and fills the window's
    // height. At 640 in a window 1000 wide its left edge is at 180.
    const QSize welcome(welcomeView_->width() > 0 ? welcomeView_->width() : 640, std::max(height, 0));
    welcomeView_->setGeometry((width - welcome.width()) / 2, (height - welcome.height()) / 2, welcome.width(),
                              welcome.height());
}

bool ViewController::isNoteListVisible() const {
    // Once an animation exists its end value decides, so a list halfway through closing already
    // counts as hidden and a second toggle opens it again.
    return listAnimation_ ? listAnimation_->endValue().toInt() > 0 : noteListWidth_ > 0;
}

void ViewController::toggleNoteListAnimated() {
    const bool visible = isNoteListVisible();
    services_.defaults.setBool(QString::fromLatin1(kNoteListVisibleKey), !visible);
    if (!listAnimation_) {
        listAnimation_ = new QVariantAnimation(this);
        listAnimation_->setDuration(300);
        // Connected once, when the animation is made; connecting on each toggle would lay out
        // several times per step.
        connect(listAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            noteListWidth_ = value.toInt();
            layoutContent();
        });
    }
    listAnimation_->stop();
    // Starting from the current width lets a toggle in mid-slide turn back without a jump: stopped
    // at 120 while closing, the list grows from 120 to 300.
    listAnimation_->setStartValue(noteListWidth_);
    listAnimation_->setEndValue(visible ? 0 : kListWidth);
    listAnimation_->start();
}
