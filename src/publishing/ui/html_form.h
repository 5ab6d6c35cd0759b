// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace sc {

// "HTML Code": the text of a page template in an editor that colours tags,
// attributes and comments. "Default" drops down "Restore default html code"
// (the default text again) and "Set as default" (after a question, the
// edited text becomes the default for every project of this user).
class THTMLForm : public QDialog {
    Q_OBJECT
public:
    // The default text and how to keep a new default; either may fail with
    // a message.
    using ReadDefault = std::function<Result<std::string>()>;
    using WriteDefault = std::function<Status(const std::string& text)>;

    THTMLForm(const std::string& text, ReadDefault readDefault, WriteDefault writeDefault,
              QWidget* parent = nullptr);
    // True after Ok; the text is then the edited text.
    static bool execute(std::string& text, ReadDefault readDefault, WriteDefault writeDefault,
                        QWidget* parent = nullptr);

    // The editor over a template: `kept` when the caller already holds an
    // edit of it, else the text `readText` gives (a failed read is shown).
    // Answers the new text after an Ok that changed it, else nothing.
    static std::optional<std::string>
    editTemplate(const std::string* kept, const ReadDefault& readText, ReadDefault readDefault,
                 WriteDefault writeDefault, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QAction* restoreDefault() const { return m_restore; }
    QAction* setAsDefault() const { return m_setDefault; }
    QPushButton* okButton() const { return m_ok; }
    std::string text() const;

private:
    ReadDefault m_readDefault;
    WriteDefault m_writeDefault;
    QPlainTextEdit* m_editor;
    QAction *m_restore, *m_setDefault;
    QPushButton* m_ok;
    QString m_shown; // the text as the editor first showed it
};

} // namespace sc
