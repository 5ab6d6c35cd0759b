// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/ui/uploader_app.h"

#include "platform/record_store.h"
#include "platform/secret_store.h"
#include "uplinker/ui/youtube_form.h"

#include <QApplication>

namespace sc::uplinker {

// Runs the uploader around one form: settings are loaded, or set to defaults when that fails, and
// saved after the event loop ends.
int runUploader(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Uplinker"));

    RecordStore store;
    SecretStore& secrets = defaultSecretStore();
    UploaderSettings settings;
    if (!settings.load(store, secrets))
        settings.setDefaults();
    int code = 0;
    {
        // The inner block destroys the form before settings.save, because its destructor writes
        // the new values into settings.
        TYouTubeForm form(settings, UploadService::load(), QCoreApplication::arguments().mid(1));
        form.show();
        code = app.exec();
    }
    settings.save(store, secrets);
    return code;
}

} // namespace sc::uplinker
