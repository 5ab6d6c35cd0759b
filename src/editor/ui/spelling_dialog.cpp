// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/spelling_dialog.h"

#include "editor/spelling_run.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sc {

// Walks the user through the problems of a spelling run, one at a time. Each command handler
// passes its action to the run and then calls afterCommand, which closes the dialog when the run
// is finished or has promptWord show the next problem. promptWord sets m_repeated and
// m_hasSuggestions for that problem, and enableControls and the handlers choose what is allowed
// from them. The run is held by reference, so it must outlive the dialog, and it should already
// stand on a problem, since the constructor ends by showing one.
TSpellingForm::TSpellingForm(TKSpellingRun& run, QWidget* parent) : QDialog(parent), m_run(run) {
    setObjectName(QStringLiteral("SpellingForm"));
    setWindowTitle(tr("Spelling"));
    setWindowFlag(Qt::Tool);
    resize(281 + 120, 293);
    auto* grid = new QGridLayout(this);
    NotFoundText = new QLabel(tr("Not Found:"), this);
    NotFoundEdit = new QLineEdit(this);
    NotFoundEdit->setReadOnly(true);
    auto* replaceText = new QLabel(tr("Replace With:"), this);
    ReplaceWithEdit = new QLineEdit(this);
    auto* suggestionsText = new QLabel(tr("Suggestions:"), this);
    SuggestionsListbox = new QListWidget(this);
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the
        // replacement field would then press one of them.
        b->setAutoDefault(false);
        return b;
    };
    IgnoreButton = button(tr("Ignore"), "IgnoreButton");
    IgnoreAllButton = button(tr("Ignore All"), "IgnoreAllButton");
    ChangeButton = button(tr("Change"), "ChangeButton");
    ChangeAllButton = button(tr("Change All"), "ChangeAllButton");
    AddButton = button(tr("Add"), "AddButton");
    AutoCorrectButton = button(tr("Auto-Correct"), "AutoCorrectButton");
    UndoButton = button(tr("Undo"), "UndoButton");
    CancelButton = button(tr("Cancel"), "CancelButton");
    grid->addWidget(NotFoundText, 0, 0);
    grid->addWidget(NotFoundEdit, 1, 0);
    grid->addWidget(replaceText, 2, 0);
    grid->addWidget(ReplaceWithEdit, 3, 0);
    grid->addWidget(suggestionsText, 4, 0);
    grid->addWidget(SuggestionsListbox, 5, 0, 6, 1);
    const QPushButton* column[] = {IgnoreButton, IgnoreAllButton,   ChangeButton, ChangeAllButton,
                                   AddButton,    AutoCorrectButton, UndoButton,   CancelButton};
    for (int i = 0; i < 8; ++i)
        grid->addWidget(const_cast<QPushButton*>(column[i]), 1 + i, 1);

    connect(IgnoreButton, &QPushButton::clicked, this, [this] {
        m_run.ignore();
        afterCommand();
    });
    connect(IgnoreAllButton, &QPushButton::clicked, this, [this] {
        m_run.ignoreAll();
        afterCommand();
    });
    connect(ChangeButton, &QPushButton::clicked, this, [this] {
        // A repeated word is removed, not replaced, so the replacement text plays no part in this
        // case.
        if (m_repeated)
            m_run.deleteRepeated();
        else
            m_run.change(ReplaceWithEdit->text());
        afterCommand();
    });
    connect(ChangeAllButton, &QPushButton::clicked, this, [this] {
        m_run.changeAll(ReplaceWithEdit->text());
        afterCommand();
    });
    connect(AddButton, &QPushButton::clicked, this, [this] {
        m_run.add();
        afterCommand();
    });
    connect(AutoCorrectButton, &QPushButton::clicked, this, [this] {
        m_run.autoCorrect(ReplaceWithEdit->text());
        afterCommand();
    });
    connect(UndoButton, &QPushButton::clicked, this, [this] {
        m_run.undo();
        afterCommand();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReplaceWithEdit, &QLineEdit::textChanged, this, &TSpellingForm::replacementChanged);
    connect(SuggestionsListbox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The "(no suggestions)" row is an ordinary list item; the flag keeps its text out of the
        // replacement field.
        if (m_hasSuggestions)
            ReplaceWithEdit->setText(item->text());
    });
    connect(SuggestionsListbox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) {
                if (!m_hasSuggestions)
                    return;
                m_run.change(item->text());
                afterCommand();
            });
    promptWord();
}

// Cancel is not touched here, so it works in either state. For a repeated word m_hasSuggestions is
// false too, which leaves just Ignore, Change, the replacement field and, if the run allows it,
// Undo.
void TSpellingForm::enableControls(bool on) {
    UndoButton->setEnabled(on && m_run.canUndo());
    ReplaceWithEdit->setEnabled(on);
    SuggestionsListbox->setEnabled(on && m_hasSuggestions);
    IgnoreAllButton->setEnabled(on && !m_repeated);
    IgnoreButton->setEnabled(on);
    ChangeAllButton->setEnabled(on && !m_repeated && !ReplaceWithEdit->text().isEmpty());
    ChangeButton->setEnabled(on && (m_repeated || !ReplaceWithEdit->text().isEmpty()));
    AddButton->setEnabled(on && !m_repeated && m_run.canAdd());
    AutoCorrectButton->setEnabled(on && !m_repeated && !ReplaceWithEdit->text().isEmpty());
}

void TSpellingForm::promptWord() {
    // Returns with the fields as they were; closing a finished check is left to afterCommand.
    if (m_run.finished())
        return;
    const TKTextWord& word = m_run.problem();
    // Set before any field is filled, because setText on the replacement field calls
    // replacementChanged, which reads this flag.
    m_repeated = word.repeated;
    NotFoundEdit->setText(word.word);
    NotFoundText->setText(m_repeated ? tr("Repeated Word") : tr("Not Found"));
    SuggestionsListbox->clear();
    m_hasSuggestions = false;
    if (m_repeated) {
        // Halving drops the second copy and the separator: "the the" has 7 characters, 7 / 2 is 3,
        // and the left 3 are "the".
        ReplaceWithEdit->setText(word.word.left(word.word.size() / 2));
    } else {
        for (const QString& s : m_run.suggestions())
            SuggestionsListbox->addItem(s);
        // Counted before the placeholder row is added, so that row never passes for a suggestion.
        m_hasSuggestions = SuggestionsListbox->count() > 0;
        if (m_hasSuggestions) {
            SuggestionsListbox->setCurrentRow(0);
            ReplaceWithEdit->setText(SuggestionsListbox->item(0)->text());
        } else {
            ReplaceWithEdit->clear();
            SuggestionsListbox->addItem(tr("(no suggestions)"));
        }
    }
    // Needed even though setText may have led here already: an unchanged text raises no signal,
    // and replacementChanged does nothing for a repeated word.
    enableControls(true);
}

// Change, Change All and Auto-Correct depend on whether the replacement is empty, so they are
// worked out again on each edit. For a repeated word no button depends on it.
void TSpellingForm::replacementChanged() {
    if (!m_repeated)
        enableControls(isEnabled());
}

void TSpellingForm::afterCommand() {
    if (m_run.finished()) {
        accept();
        return;
    }
    promptWord();
}

void TSpellingForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Coming back to the dialog also asks the run again whether it can undo or add, so the buttons
    // match its present state.
    if (event->type() == QEvent::ActivationChange)
        enableControls(isActiveWindow());
}

} // namespace sc
