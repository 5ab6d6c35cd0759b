// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/voice_menu.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace sc {

// Rebuilds a menu from the current voice list and wires its entries to their actions. Voice
// entries store the pick and then tell the caller whether it changed; the further-voices entry
// opens a web address, or is disabled when none is set. The handlers are tied to the menu and go
// with it.
void fillVoiceMenu(QMenu* menu, const TTSEnvironment& env,
                   const std::function<void(bool changed)>& picked) {
    menu->clear();
    for (const TTSVoiceMenuItem& item : buildVoiceMenu(env)) {
        switch (item.kind) {
        case TTSVoiceMenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case TTSVoiceMenuItem::Kind::Voice: {
            QAction* a = menu->addAction(QString::fromStdString(item.caption));
            a->setCheckable(true);
            a->setChecked(item.checked);
            a->setData(item.tag);
            const int tag = item.tag;
            // The handler runs after this function has returned, so it holds copies of env, tag
            // and picked. What env points to must live as long as the menu entries.
            QObject::connect(a, &QAction::triggered, menu, [env, tag, picked] {
                const bool changed = pickVoice(tag, env);
                if (picked)
                    picked(changed);
            });
            break;
        }
        case TTSVoiceMenuItem::Kind::MoreVoices: {
            QAction* a = menu->addAction(QString::fromStdString(item.caption));
            if (item.isDefault) {
                QFont bold = a->font();
                bold.setBold(true);
                a->setFont(bold);
                menu->setDefaultAction(a);
            }
            const std::string url = moreVoices().url;
            a->setEnabled(!url.empty());
            if (url.empty())
                a->setToolTip(QObject::tr("No page of further voices is set"));
            QObject::connect(a, &QAction::triggered, menu, [url] {
                QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
            });
            break;
        }
        }
    }
}

} // namespace sc
