/*
 * Declares a note row as a set of plain values and the component that shows them. The setters pass
 * one changed field to setField() and the getters read back from current(), so the values have a
 * single home and the views are only filled from it. The subviews and text styles are public but
 * fixed for the item's life.
 */
#pragma once
#include "viewkit/component.h"
#include "viewkit/qlv_image_view.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_style.h"

struct NoteListItemParameters {
    viewkit::Text line1;
    viewkit::Text line2;
    viewkit::Text date;
    std::optional<viewkit::Text> language;  // absent: no badge
    bool pinned = false;
    // Compares all five fields; the list view relies on it to skip repainting a row whose values
    // are unchanged, so a new field that shows must take part.
    bool operator==(const NoteListItemParameters&) const = default;
};

// One row of the note list: two lines of text, the date, an optional
// language badge and an optional pin mark over a thin divider. Display only.
class NoteListItem : public viewkit::ComponentOf<NoteListItemParameters> {
public:
    using Model = viewkit::ComponentModel<NoteListItemParameters, "NoteListItem">;
    // setUpConstraints() fixes the item's height to this, divider included.
    static constexpr int rowHeight = 80;

    explicit NoteListItem(Parameters parameters = {});
    NoteListItem(const QString& line1, const QString& line2, const QString& date,
                 const std::optional<QString>& language, bool pinned);

    // Refers into the item's current values: copy the text to keep it past a change of the item.
    const QString& line1() const { return current().line1; }
    void setLine1(const QString& value) { setField(&Parameters::line1, value); }
    const QString& line2() const { return current().line2; }
    void setLine2(const QString& value) { setField(&Parameters::line2, value); }
    const QString& date() const { return current().date; }
    void setDate(const QString& value) { setField(&Parameters::date, value); }
    const std::optional<viewkit::Text>& language() const { return current().language; }
    void setLanguage(const std::optional<QString>& value) { setField(&Parameters::language, value); }
    bool pinned() const { return current().pinned; }
    void setPinned(bool value) { setField(&Parameters::pinned, value); }

    viewkit::Component* const innerView;
    viewkit::Component* const line1ContainerView;
    viewkit::QLVImageView* const pinImageView;
    viewkit::QLVTextField* const line1View;
    viewkit::QLVTextField* const line2View;
    viewkit::Component* const spacerView;
    viewkit::Component* const bottomRowView;
    viewkit::Component* const dateContainerView;
    viewkit::QLVTextField* const dateView;
    viewkit::Component* const languageContainerView;
    viewkit::QLVTextField* const languageView;
    viewkit::Component* const dividerView;

    // Members are initialised in the order declared here; update() reads these styles, so they
    // must exist before the constructor's body calls build().
    const viewkit::TextStyle line1ViewTextStyle;
    const viewkit::TextStyle line2ViewTextStyle;
    const viewkit::TextStyle dateViewTextStyle;
    const viewkit::TextStyle languageViewTextStyle;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;
};

// The 12 by 12 pin mark.
QImage pinImage();
