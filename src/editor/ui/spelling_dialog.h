// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sc {

class TKSpellingRun;

// The spelling dialog: shows each unknown or repeated word of a check with
// hunspell's suggestions, and carries out what the author picks (ignore,
// change, add to the user's words, automatic correction, undo). It closes
// when the text has no problem left or on Cancel.
class TSpellingForm : public QDialog {
    Q_OBJECT

public:
    explicit TSpellingForm(TKSpellingRun& run, QWidget* parent = nullptr);

    // Shows the run's current problem (or closes when there is none).
    void promptWord();
    // Enables the buttons (on) or disables them all, as when the dialog
    // loses the focus to the edited text.
    void enableControls(bool on);

    QLabel* NotFoundText = nullptr;
    QLineEdit* NotFoundEdit = nullptr;
    QLineEdit* ReplaceWithEdit = nullptr;
    QListWidget* SuggestionsListbox = nullptr;
    QPushButton* UndoButton = nullptr;
    QPushButton* IgnoreButton = nullptr;
    QPushButton* IgnoreAllButton = nullptr;
    QPushButton* ChangeButton = nullptr;
    QPushButton* ChangeAllButton = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* AutoCorrectButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void replacementChanged();
    // After a command: the next word, or the end of the check.
    void afterCommand();

    TKSpellingRun& m_run;
    bool m_repeated = false;
    bool m_hasSuggestions = false;
};

} // namespace sc
