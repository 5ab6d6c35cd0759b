// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/text_editor_dialog.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rtf_reader.h"
#include "common/rtf_writer.h"
#include "common/ui/colour_button.h"
#include "common/ui/control_paint.h"
#include "common/ui/popup_button.h"
#include "editor/font_apply_all.h"
#include "editor/spell_checker.h"
#include "editor/spelling_run.h"
#include "editor/ui/font_pages.h"
#include "editor/ui/spelling_dialog.h"
#include "editor/ui/tool_strip_button.h"
#include "model/object_base.h"
#include "objects/editable_text.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// The texts new objects start with: opening the editor on one of them
// selects it all, so that typing replaces it.
const char* const kDefaultTexts[] = {
    "Double click to edit", "Introductory Note", "left click",    "right click",     "double click",
    "mouse move",           "Text area",         "Error message", "Success message", "Click me"};

// Geometry of the last editor closed, kept while the program runs: the destructor writes it and
// the next constructor reads it. It is empty until one editor has closed, and the default size
// then stands.
QRect g_lastBounds;

} // namespace

QStringList dialogFontSizes() {
    QStringList sizes;
    for (int size : kFontSizeTable)
        sizes << QString::number(size);
    return sizes;
}

// ---- dialog -------------------------------------------------------------------------

TEditorForm::TEditorForm(TKBase& object, TKTextEditHost& host, TKSpellChecker& checker,
                         QWidget* parent)
    : QDialog(parent), m_object(object), m_text(*editableTextOf(object)), m_host(host),
      m_checker(checker) {
    // The initialiser list has already dereferenced editableTextOf(object), so the object must
    // have editable text; executeTextEditor checks this before it builds the dialog.
    setObjectName(QStringLiteral("EditorForm"));
    setWindowTitle(QStringLiteral(" ") + QString::fromStdString(object.name()));
    setMinimumSize(420, 300);
    resize(483, 369);
    buildControls();

    const TProgramSettings& s = object.scene().context().settings();
    btAutoCalculateSize->setChecked(s.autoTextSize());
    btAutoCalculateTime->setChecked(s.autoTextTime());
    // The size and time buttons are hidden for a locked object; editorChange likewise leaves a
    // locked object's size alone.
    btAutoCalculateSize->setVisible(!object.locked());
    btAutoCalculateTime->setVisible(!object.locked());
    // Must exist before btSpell is checked below, because the button's toggled handler uses the
    // highlighter.
    m_highlighter = new TKSpellHighlighter(Editor->document(), m_checker);
    m_highlighter->setEnabled(s.liveSpelling());
    btSpell->setChecked(s.liveSpelling());
    pfFontApplyAll->setToolTip(
        tr("Apply to all %1").arg(QString::fromStdString(m_text.editableKindPlural())));

    // Edits go into the object while the dialog is open, so the state to return to is kept here,
    // before the text is loaded into the editor. reject puts these four things back.
    m_snapshot.take(object);
    m_initialText = m_text.editableText();
    m_initialVerticalAlign = m_text.editableVerticalAlign();
    m_savedBounds = object.bounds();
    TRTFText defaults;
    // Text without a font of its own shows in this font, and currentAttributes and selectionChange
    // fill in missing font properties from it.
    Editor->document()->setDefaultFont(defaults.document().defaultFont());
    // Text that cannot be read opens as an empty editor, as on the canvas.
    (void)readRtf(m_initialText, *Editor->document());
    // Without this, the first Undo could take back the loading itself and leave an empty editor.
    Editor->document()->clearUndoRedoStacks();

    // Trimmed so that blank lines or spaces around a default text don't hide it. The rest must
    // match exactly, case included: "Click me" counts, "click me" and "Click me now" do not.
    const QString plain = Editor->toPlainText().trimmed();
    bool isDefault = false;
    for (const char* text : kDefaultTexts)
        isDefault = isDefault || plain == QString::fromLatin1(text);
    QTextCursor cursor(Editor->document());
    if (isDefault)
        cursor.select(QTextCursor::Document);
    else
        cursor.movePosition(QTextCursor::End);
    Editor->setTextCursor(cursor);
    // Called directly because an empty text leaves the cursor at position 0, where no signal would
    // come to fill the toolbar.
    selectionChange();
    if (!g_lastBounds.isEmpty())
        setGeometry(g_lastBounds);
    // Marks the dialog as open. accept sets 1 and reject sets 2, and with 2 editorChange and the
    // two auto-calculate handlers no longer act on the object.
    m_tag = 0;
}

TEditorForm::~TEditorForm() {
    // Runs after OK and Cancel alike, so the position is remembered either way.
    g_lastBounds = geometry();
}

// Creates the two tool rows, the editor and the bottom buttons, then connects the signals. The
// font and size lists are filled before their signals are connected; otherwise filling them could
// reach mergeFormat while Editor does not exist yet.
void TEditorForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* bar2 = new QHBoxLayout;
    FontName = new QFontComboBox(this);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setMaxVisibleItems(20);
    FontSize = new QComboBox(this);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setEditable(true);
    FontSize->addItems(dialogFontSizes());
    FontSize->setValidator(new QIntValidator(1, 99, FontSize));
    makeStyleButtons(this, BoldButton, ItalicButton, UnderlineButton);
    bar->addWidget(FontName, 1);
    bar->addWidget(FontSize);
    bar->addWidget(BoldButton);
    bar->addWidget(ItalicButton);
    bar->addWidget(UnderlineButton);
    const QString alignText[4] = {QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("R"),
                                  QStringLiteral("J")};
    const QString alignHints[4] = {tr("Align Left"), tr("Center"), tr("Align Right"),
                                   tr("Justify")};
    // The order is shared with alignButtons, with the test for 3 (justify) below and with the
    // index worked out in selectionChange. Being static, the array outlives this function, as the
    // click handlers need.
    static const Qt::Alignment kAlign[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                            Qt::AlignJustify};
    for (int i = 0; i < 4; ++i) {
        alignButtons[i] = toolStripButton(this, QStringLiteral("Align%1").arg(i), alignText[i],
                                          alignHints[i], true);
        // Checking one of the four releases the others, so selectionChange only has to check the
        // right one.
        alignButtons[i]->setAutoExclusive(true);
        bar->addWidget(alignButtons[i]);
        connect(alignButtons[i], &QToolButton::clicked, this, [this, i] {
            if (m_updating)
                return;
            if (i == 3 && !Editor->textCursor().hasSelection()) {
                // Justification with no selection goes to the whole text.
                QTextCursor all(Editor->document());
                all.select(QTextCursor::Document);
                QTextBlockFormat f;
                f.setAlignment(kAlign[i]);
                all.mergeBlockFormat(f);
                return;
            }
            // With no selection this changes just the paragraph holding the cursor.
            Editor->setAlignment(kAlign[i]);
        });
    }
    VAlign =
        toolStripButton(this, QStringLiteral("VAlign"), tr("V"), tr("Vertical Alignment"), false);
    VAlign->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(VAlign);
    const QString vNames[3] = {tr("Align Top"), tr("Align Middle"), tr("Align Bottom")};
    for (int i = 0; i < 3; ++i) {
        QAction* item = menu->addAction(vNames[i]);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] {
            // Written straight to the object, not through the editor's document, so the editor's
            // Undo does not cover it; reject restores it from m_initialVerticalAlign.
            m_text.setEditableVerticalAlign(i);
            m_host.repaintCanvas();
        });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The items are not grouped, so triggering one does not uncheck the others. The marks are
        // set afresh from the object each time the menu opens.
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == m_text.editableVerticalAlign());
    });
    VAlign->setMenu(menu);
    bar->addWidget(VAlign);

    ColorButton = new TColorBtn(this);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    ColorButton->setStyle(TColorBtnStyle::csText);
    BackColor = new TColorBtn(this);
    BackColor->setObjectName(QStringLiteral("BackColor"));
    BackColor->setAllowTransparent(true);
    btSpell =
        toolStripButton(this, QStringLiteral("btSpell"), tr("ABC"), tr("Live Spelling"), true);
    btCheckSpelling = toolStripButton(this, QStringLiteral("btCheckSpelling"), tr("Spelling..."),
                                      tr("Check Spelling (F7)"), false);
    pfFontApplyAll = new TPopupForm(this);
    pfFontApplyAll->setObjectName(QStringLiteral("pfFontApplyAll"));
    pfFontApplyAll->setCaption(tr("All"));
    pfFontApplyAll->setMinimumSize(40, 24);
    btAutoCalculateSize =
        toolStripButton(this, QStringLiteral("btAutoCalculateSize"), tr("Auto-Calculate Size"),
                        tr("Auto-Calculate Size"), true);
    btAutoCalculateTime =
        toolStripButton(this, QStringLiteral("btAutoCalculateTime"), tr("Auto-Calculate Time"),
                        tr("Auto-Calculate Time"), true);
    bar2->addWidget(ColorButton);
    bar2->addWidget(BackColor);
    bar2->addWidget(btSpell);
    bar2->addWidget(btCheckSpelling);
    bar2->addWidget(pfFontApplyAll);
    bar2->addStretch(1);
    bar2->addWidget(btAutoCalculateSize);
    bar2->addWidget(btAutoCalculateTime);
    layout->addLayout(bar);
    layout->addLayout(bar2);

    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setAcceptRichText(true);
    // Tab moves to the next control instead of typing a tab character.
    Editor->setTabChangesFocus(true);
    const TColor back(m_object.getEditorBackColor());
    QPalette p = Editor->palette();
    // A back colour with the value 0 is treated as none and gives a white editor.
    p.setColor(QPalette::Base, back.value() ? toQColor(back) : QColor(Qt::white));
    Editor->setPalette(p);
    layout->addWidget(Editor, 1);

    auto* buttons = new QHBoxLayout;
    btOk = toolStripButton(this, QStringLiteral("btOk"), tr("Ok"), tr("Ok"), false);
    btCancel = toolStripButton(this, QStringLiteral("btCancel"), tr("Cancel"), tr("Cancel"), false);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    connect(btOk, &QToolButton::clicked, this, &TEditorForm::accept);
    connect(btCancel, &QToolButton::clicked, this, &TEditorForm::reject);
    // Formatting raises textChanged as well as typing does, so style changes reach the object
    // through editorChange without a call of their own.
    connect(Editor, &QTextEdit::textChanged, this, &TEditorForm::editorChange);
    // Both signals are needed: the cursor can move with no selection involved, and a selection can
    // change while the cursor's position stays.
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TEditorForm::selectionChange);
    connect(Editor, &QTextEdit::selectionChanged, this, &TEditorForm::selectionChange);
    // Each style handler fills in a single property, so merging it leaves the rest alone: bold
    // over text in two fonts keeps both fonts.
    connect(BoldButton, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    connect(ItalicButton, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
    });
    connect(UnderlineButton, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
    });
    connect(FontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        QTextCharFormat f;
        f.setFontFamilies({font.family()});
        mergeFormat(f);
    });
    connect(FontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const int size = text.toInt(&ok);
        // The signal comes with each keystroke, so the field may be empty for a moment while a
        // size is typed. Typing 12 applies 1 and then 12.
        if (!ok || size < 1)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });
    connect(ColorButton, &TColorBtn::colorSelected, this, [this] {
        QTextCharFormat f;
        f.setForeground(toQColor(ColorButton->selectedColor()));
        mergeFormat(f);
    });
    connect(BackColor, &TColorBtn::colorSelected, this, [this] {
        QTextCharFormat f;
        // clNone clears the background rather than painting one.
        if (BackColor->selectedColor() == clNone)
            f.setBackground(Qt::NoBrush);
        else
            f.setBackground(toQColor(BackColor->selectedColor()));
        mergeFormat(f);
    });
    connect(btSpell, &QToolButton::toggled, this, [this](bool on) {
        // Stored in the program settings at once; reject does not take it back. The same goes for
        // the two auto-calculate buttons.
        m_object.scene().context().settings().setLiveSpelling(on);
        m_highlighter->setEnabled(on);
    });
    connect(btCheckSpelling, &QToolButton::clicked, this, &TEditorForm::checkSpelling);
    // Ctrl+B, Ctrl+I and Ctrl+U toggle the style buttons.
    const std::pair<int, QToolButton*> styleKeys[] = {
        {Qt::Key_B, BoldButton}, {Qt::Key_I, ItalicButton}, {Qt::Key_U, UnderlineButton}};
    // The keys go through click(), which flips the button and emits clicked as the mouse does;
    // setChecked would change the button but not the text.
    for (const auto& [key, button] : styleKeys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    }
    auto* f7 = new QShortcut(QKeySequence(Qt::Key_F7), this);
    connect(f7, &QShortcut::activated, this, &TEditorForm::checkSpelling);
    connect(btAutoCalculateSize, &QToolButton::toggled, this, [this](bool on) {
        m_object.scene().context().settings().setAutoTextSize(on);
        // Switching on fits the object right away; switching off leaves its size as it is.
        if (m_tag != 2 && on) {
            m_object.autoSize(false);
            m_host.repaintCanvas();
        }
    });
    connect(btAutoCalculateTime, &QToolButton::toggled, this, [this](bool on) {
        m_object.scene().context().settings().setAutoTextTime(on);
        if (m_tag != 2)
            autoCalculateTime();
    });
    // The attributes are handed over as a function, so they can be read from the cursor at the
    // time of use instead of being fixed while the dialog is built.
    connectFontApplyAll(
        pfFontApplyAll, m_object, [this] { return currentAttributes(); },
        [this] { m_host.repaintCanvas(); });
}

// Describes the text at the cursor. Properties the format leaves open come from the document's
// default font, and text without a foreground brush gives a default TColor.
TKTextAttributes TEditorForm::currentAttributes() const {
    const QTextCharFormat f = Editor->currentCharFormat();
    const QFont font = f.font().resolve(Editor->document()->defaultFont());
    TKTextAttributes a;
    a.fontName = font.family().toStdString();
    // Rounded to a whole size, halves going to the even number in the default rounding mode: 10.5
    // gives 10 and 11.5 gives 12.
    a.size = int(std::nearbyint(font.pointSizeF()));
    a.bold = font.bold();
    a.italic = font.italic();
    a.underline = font.underline();
    a.colour =
        f.foreground().style() == Qt::NoBrush ? TColor{} : fromQColor(f.foreground().color());
    return a;
}

std::string TEditorForm::editorRtf() const {
    return writeRtf(*Editor->document());
}

void TEditorForm::mergeFormat(const QTextCharFormat& format) {
    // selectionChange sets the font and size boxes, which emit the same signals as a user's
    // choice. Without this check, merely selecting text of mixed sizes would give all of it the
    // size shown.
    if (m_updating)
        return;
    // With a selection the selection takes the format, else the text typed
    // next.
    Editor->mergeCurrentCharFormat(format);
}

// Carries each edit into the object, so the canvas and timeline follow the typing. After reject it
// does nothing, so the restored text cannot be overwritten.
void TEditorForm::editorChange() {
    if (m_tag == 2)
        return;
    // Comes first, because the sizing and timing below are given the object, not the editor.
    m_text.setEditableText(editorRtf());
    m_host.repaintCanvas();
    m_host.refreshTimeline();
    if (!m_object.locked() && m_object.scene().context().settings().autoTextSize())
        m_object.autoSize(false);
    autoCalculateTime();
}

void TEditorForm::autoCalculateTime() {
    // Passes the snapshot taken when the dialog opened, the same one reject restores from.
    autoCalculateTextTime(m_object, m_snapshot, m_host);
}

// Makes the toolbar show the format at the cursor. m_updating must stay set until the last control
// is filled, so that mergeFormat ignores the signals raised on the way.
void TEditorForm::selectionChange() {
    m_updating = true;
    const QTextCharFormat f = Editor->currentCharFormat();
    const QFont font = f.font().resolve(Editor->document()->defaultFont());
    BoldButton->setChecked(font.bold());
    ItalicButton->setChecked(font.italic());
    UnderlineButton->setChecked(font.underline());
    FontName->setCurrentFont(font);
    // Only the display is rounded: text of 10.5 points shows as 10 and keeps its 10.5.
    FontSize->setCurrentText(QString::number(int(std::nearbyint(font.pointSizeF()))));
    ColorButton->setSelectedColor(
        f.foreground().style() == Qt::NoBrush ? TColor{} : fromQColor(f.foreground().color()));
    const Qt::Alignment align = Editor->alignment();
    // Gives the position in alignButtons: a centred paragraph gives 1, a justified one 3, and
    // anything not matched counts as left, 0.
    const int index = (align & Qt::AlignHCenter)   ? 1
                      : (align & Qt::AlignRight)   ? 2
                      : (align & Qt::AlignJustify) ? 3
                                                   : 0;
    alignButtons[index]->setChecked(true);
    m_updating = false;
}

void TEditorForm::checkSpelling() {
    if (!m_checker.isOpen()) {
        QMessageBox::information(this, tr("Spelling"), tr("No dictionary is installed."));
        return;
    }
    // Works on the editor's own document, so a correction raises textChanged and reaches the
    // object like typing. The run is declared before the form, which keeps a reference to it.
    TKSpellingRun run(m_checker, *Editor->document());
    // Moves to the first problem, which the form's constructor then shows; with none found, the
    // form is not opened.
    if (!run.next()) {
        QMessageBox::information(this, tr("Spelling"), tr("The spelling check is complete."));
        return;
    }
    TSpellingForm form(run, this);
    form.exec();
    // Adding a word can change what counts as misspelt without changing the text, so the marks are
    // worked out again for the whole document.
    m_highlighter->rehighlight();
}

void TEditorForm::accept() {
    const std::string rtf = editorRtf();
    m_text.setEditableText(rtf);
    // Compares the text without its formatting: making a word bold keeps the speech, changing a
    // letter makes it anew.
    if (getRTFPlainText(rtf) != getRTFPlainText(m_initialText)) {
        btOk->setEnabled(false);
        btOk->setText(tr("Converting"));
        m_text.regenerateSpeech();
        btOk->setText(tr("&Ok"));
        btOk->setEnabled(true);
    }
    // Called on every OK, even if nothing was edited.
    m_host.projectModified();
    m_tag = 1;
    QDialog::accept();
}

// Undoes the edits made in the object while the dialog was open. QDialog also calls this for Esc
// and for closing the window, so those cancel too.
void TEditorForm::reject() {
    // Set first, so that no editor change from here on is written to the object.
    m_tag = 2;
    m_text.setEditableText(m_initialText);
    m_text.setEditableVerticalAlign(m_initialVerticalAlign);
    m_object.setBounds(m_savedBounds);
    m_snapshot.restore();
    // The refreshes follow all the restoring, so they show the old state complete.
    m_host.refreshTimeline();
    m_host.repaintCanvas();
    QDialog::reject();
}

// Opens the editor modally and returns true only after OK; Cancel and an object without editable
// text both give false.
bool executeTextEditor(TKBase& object, TKTextEditHost& host, QWidget* parent) {
    if (!editableTextOf(object))
        return false;
    TEditorForm form(object, host, TKSpellChecker::shared(), parent);
    const bool ok = form.exec() == QDialog::Accepted;
    host.repaintCanvas();
    return ok;
}

} // namespace sc
