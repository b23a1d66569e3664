#include "platform/qt/form_builder.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <array>
#include <optional>
#include <string_view>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"

namespace velunor::qt {

namespace {

size_t index_of(ControlId id) {
    return static_cast<size_t>(id);
}

// Each face the forms name in the faces of its list (platform/forms.h) that are installed, the
// first one drawing and the others standing in for characters it lacks. A face that is not
// installed is left out: Qt would otherwise run a fontconfig fallback search for the missing name
// every time a font naming it is first used, only to end on the face that follows it.
class FormFaces {
  public:
    FormFaces() {
        QSet<QString> installed;
        for (const QString& family : QFontDatabase::families()) {
            // A family that several foundries provide is listed as "Family [Foundry]".
            installed.insert(family.section(QStringLiteral(" ["), 0, 0));
        }
        for (size_t face = 0; face < families_.size(); ++face) {
            for (const std::string_view name : form::face_names(static_cast<FontFace>(face))) {
                const QString family = QString::fromUtf8(name.data(), qsizetype(name.size()));
                if (installed.contains(family)) {
                    families_[face].append(family);
                }
            }
        }
    }

    // Sizes are character heights in pixels.
    QFont font(const FontForm& form) const {
        QFont font;
        const QStringList& families = families_[static_cast<size_t>(form.face)];
        if (!families.isEmpty()) {
            font.setFamilies(families);
        }
        font.setPixelSize(form.pixel_height);
        font.setBold(form.bold);
        return font;
    }

  private:
    std::array<QStringList, static_cast<size_t>(FontFace::half_width_space) + 1> families_;
};

// The platform's default interface font for the tabs' Chinese texts. Where that face has no
// Chinese, the panel's CJK sans face draws them, named as the next family; Qt is told not to
// merge in faces of its own choosing, which spares a fontconfig fallback search and a face that
// fontconfig may rank first though it draws the characters' Japanese forms.
QFont interface_font() {
    QFont font;
    QStringList families = font.families();
    if (families.isEmpty()) {
        families.append(font.family());
    }
    families.append(QString::fromUtf8(form::kInterfaceCjkFace.data(),
                                      qsizetype(form::kInterfaceCjkFace.size())));
    font.setFamilies(families);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The panel's texts (digits, Chinese, the user's item names) are drawn glyph by glyph, without
// kerning or ligatures, as on the platform the panel was drawn for. Qt then shapes only the
// text that needs it (complex scripts), which also spares loading each face's layout tables.
QFont unshaped(QFont font) {
    font.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

// The font a control's form names, as this platform has it. The main window's texts are drawn
// unshaped; controls of the edit window that name no font keep the platform's.
std::optional<QFont> font_of(const FormFaces& faces, const ControlForm& form) {
    const FontForm& f = form.font;
    std::optional<QFont> font;
    switch (f.face) {
        case FontFace::platform_default:
            if (window_of(form.id) == WindowId::main) {
                font = interface_font();
            } else if (form.kind == ControlKind::label) {
                font = QFont();
            }
            break;
        case FontFace::新宋体:
        case FontFace::微软雅黑:
        case FontFace::方正粗黑宋简体:
        case FontFace::half_width_space:
            font = faces.font(f);
            break;
    }
    if (font && window_of(form.id) == WindowId::main) {
        font = unshaped(*font);
    }
    return font;
}

// A control's widget, made as its form says, with the adapter of its kind.
std::unique_ptr<ControlAdapter> make_control(const ControlForm& form, QWidget* parent,
                                             WidgetEvents& events) {
    const std::string form_text(form.text);
    const QString text = to_display_text(form_text);
    switch (form.kind) {
        case ControlKind::transparent_label:
        case ControlKind::label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(alignment_of(form));
            label->setWordWrap(form.word_wrap);
            return label_adapter(label, form_text);
        }
        case ControlKind::tab_label: {
            auto* tab = new GradientLabel(parent);
            tab->setText(text);
            tab->setTextFormat(Qt::PlainText);
            tab->setAlignment(alignment_of(form));
            tab->setFrameShape(QFrame::NoFrame);
            if (form.background) {
                tab->set_gradient(*form.background, *form.background, *form.background);
            }
            return tab_adapter(tab, form_text);
        }
        case ControlKind::list_box:
            return list_adapter(new ListBox(parent, events));
        case ControlKind::group_box:
            return group_box_adapter(new QGroupBox(text, parent), form_text);
        case ControlKind::edit_line:
            return line_edit_adapter(new QLineEdit(text, parent));
        case ControlKind::edit_short_int: {
            auto* box = new ShortIntBox(parent);
            box->setText(text);
            return line_edit_adapter(box);
        }
        case ControlKind::edit_note:
            return note_adapter(new NoteBox(parent));
        case ControlKind::date_box:
            return date_box_adapter(new DateBox(parent));
        case ControlKind::button:
            return button_adapter(new QPushButton(text, parent), form_text);
    }
    return nullptr;
}

}  // namespace

Qt::Alignment alignment_of(const ControlForm& form) {
    Qt::Alignment alignment;
    switch (form.horizontal) {
        case HorizontalAlign::left:
            alignment = Qt::AlignLeft;
            break;
        case HorizontalAlign::centre:
            alignment = Qt::AlignHCenter;
            break;
        case HorizontalAlign::right:
            alignment = Qt::AlignRight;
            break;
    }
    return alignment | (form.vertical == VerticalAlign::top ? Qt::AlignTop : Qt::AlignVCenter);
}

TopWindow* build_window(WindowId id, WidgetEvents& events, ControlAdapters& controls) {
    auto* window = new TopWindow(id, events);
    const WindowForm& size = form::window(id);
    // A window has the size the program gives it, which the user does not change: its minimum
    // and maximum are that size, and a tiling window manager floats it at that size.
    window->setFixedSize(size.width, size.height);
    const FormFaces faces;
    // In the order of the form: parents first, and each control over the ones before it.
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != id) {
            continue;
        }
        QWidget* parent = form.parent ? controls[index_of(*form.parent)]->widget()
                                      : static_cast<QWidget*>(window);
        std::unique_ptr<ControlAdapter> control = make_control(form, parent, events);
        QWidget* widget = control->widget();
        if (const std::optional<QFont> font = font_of(faces, form)) {
            widget->setFont(*font);
        }
        if (form.text_colour) {
            control->set_text_colour(*form.text_colour);
        }
        const Rect& r = form.rect;
        widget->setGeometry(r.left, r.top, r.width, r.height);
        widget->setProperty(kControlProperty, static_cast<int>(form.id));
        if (!form.accessible_name.empty()) {
            widget->setAccessibleName(to_qstring(std::string(form.accessible_name)));
        }
        if (form.kind == ControlKind::tab_label) {
            mark_as_tab(widget);
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            area->viewport()->setProperty(kControlProperty, static_cast<int>(form.id));
        }
        controls[index_of(form.id)] = std::move(control);
    }
    return window;
}

}  // namespace velunor::qt
