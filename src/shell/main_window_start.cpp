// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start page, its movie and the working folders.
#include "common/common_unit.h"
#include "common/ui/message_box.h"
#include "model/working_folders.h"
#include "shell/main_window.h"
#include "shell/start_page.h"
#include "shell/working_folders_form.h"

#include <QTimer>
#include <QVBoxLayout>

namespace sc {

void TMainForm::createStartPage() {
    m_workingFolders = std::make_unique<TWorkingFolders>(
        std::filesystem::path(ucommon().appDataFolder) / "workingfolders.xml");
    if (!m_workingFolders->load())
        setDefaultWorkingFolders(*m_workingFolders);
    auto* column = new QVBoxLayout(m_pIntro);
    column->setContentsMargins(0, 0, 0, 0);
    m_intro = new TIntroFrame(*this, *m_workingFolders, m_pIntro);
    column->addWidget(m_intro);
    // Only the movie of the data folder plays here, never a page from outside.
    m_intro->playStartMovie(QString::fromStdString(ucommon().introFolder) +
                            QStringLiteral("intro.swf"));
}

void TMainForm::saveWorkingFolders() {
    if (!m_workingFolders)
        return;
    const Status saved = m_workingFolders->save();
    if (!saved.ok())
        TMessageBoxEx::show(tr("The working folders could not be saved: %1")
                                .arg(QString::fromStdString(saved.message())),
                            kMbOk, kMbIconWarning);
}

void TMainForm::introCommand(const QString& command, const QString& args) {
    if (command == QLatin1String("halt")) {
        if (!args.isEmpty())
            TMessageBoxEx::show(args, kMbOk, kMbIconError);
        // The ordinary close: unsaved movies are asked about, and Cancel
        // keeps the program running.
        QTimer::singleShot(0, this, [this] { close(); });
    } else if (command == QLatin1String("message")) {
        if (!args.isEmpty())
            TMessageBoxEx::show(args, kMbOk, kMbIconInformation);
    }
}

} // namespace sc
