#include "model/SharedModelContainer.h"
#include "model/AIStepTransformer.h"
#include "model/AppIconData.h"
#include "Platform/AppPaths.h"
#include "model/AppStoreData.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/StoreCopy.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Scheduler.h"
#include "model/TaskData.h"
#include "model/TranscriptData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

[[noreturn]] void endProcess(const QString &message)
{
    const QByteArray bytes = message.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

// A failure that leaves the data where it is: the user is told, with Quit as the one answer.
[[noreturn]] void tellAndEnd(const QString &title, const QString &text, const QString &ending)
{
    PromptRequest error;
    error.title = title;
    error.text = text;
    error.buttons = {QStringLiteral("Quit")};
    error.style = PromptRequest::Style::Critical;
    error.cancelIndex = 0;
    ModalPrompt::ask(error);
    endProcess(ending);
}

ModelConfiguration configurationFor(const QString &path)
{
    ModelConfiguration configuration;
    configuration.filePath = path;
    return configuration;
}

// Writes and deletes one row, so that a store that opens but cannot be written is caught now.
void selfTest(ModelContainer *container)
{
    ModelContext context(container);
    auto *probe = new AppStoreData(QUuid::createUuid(), std::nullopt, QStringLiteral("Dummy"), QStringLiteral("Dummy"),
                                   QStringLiteral("Dummy"), QStringLiteral("dummy"), std::nullopt, QStringLiteral("Free"), 0,
                                   AppCategory::Productivity, false, false, Scheduler::instance().now(), 0, std::nullopt,
                                   false, false, false, false, std::nullopt);
    context.insert(probe);
    context.save();
    context.remove(probe);
    context.save();
}

} // namespace

namespace ModelStore {

Schema schema()
{
    return Schema({&AppStoreData::staticEntityDescription(), &TaskData::staticEntityDescription(),
                   &TranscriptData::staticEntityDescription(), &ChatMessageData::staticEntityDescription(),
                   &AppIconData::staticEntityDescription(), &CategoryData::staticEntityDescription()},
                  QStringLiteral("1.0.0"));
}

QString defaultStorePath()
{
    return AppPaths::appDataDir() + QStringLiteral("/default.store");
}

ModelContainer *openWithRecovery(const QString &path)
{
    AIStepTransformer::registerTransformer();
    StoreCopy::removeIncomplete(path);
    const Schema storeSchema = schema();
    QString failure;
    StoreError::Kind kind = StoreError::Kind::OpenFailed;
    try {
        auto container = std::make_unique<ModelContainer>(storeSchema, configurationFor(path));
        selfTest(container.get());
        return container.release();
    } catch (const StoreError &e) {
        failure = e.localizedDescription();
        kind = e.kind();
    }

    // Deleting is offered only for a store this version cannot read. A full disk, a read-only
    // folder or an I/O error is no reason to lose the data: the user is told, the data is kept.
    if (kind != StoreError::Kind::SchemaMismatch && kind != StoreError::Kind::NotAStore) {
        Log::line(QStringLiteral("Could not open the database; the data is kept: ") + failure);
        tellAndEnd(QStringLiteral("Database Unavailable"),
                   QStringLiteral("Tavo Orlune could not open its database, so it will quit. Your data has been kept.\n\n"
                                  "Check that the disk has free space and that the application's data folder can be written, "
                                  "then start Tavo Orlune again.\n\nError: ")
                       + failure,
                   QStringLiteral("Could not open the database: ") + failure);
    }

    // Nothing is lost by the default answer: quitting keeps the store for a version that can
    // read it (a later one, when this one is older than the store), and deleting it keeps a
    // copy first.
    const QString copyFolder = StoreCopy::newCopyFolder(path);
    PromptRequest request;
    request.title = QStringLiteral("Database Schema Migration Required");
    request.text = QStringLiteral("This version of Tavo Orlune cannot read its database, which may have been written by another version.\n\n"
                                  "Error: ")
                 + failure
                 + QStringLiteral("\n\nQuit keeps the database as it is, for a version of Tavo Orlune that can read it.\n\n"
                                  "Delete and Continue starts again with an empty database: your tasks and chats will no longer be "
                                  "in Tavo Orlune. A copy of the database is kept first, in:\n")
                 + copyFolder;
    request.buttons = {QStringLiteral("Quit"), QStringLiteral("Delete and Continue")};
    request.style = PromptRequest::Style::Warning;
    request.cancelIndex = 0;
    if (ModalPrompt::ask(request) != 1) {
        Log::line(QStringLiteral("User cancelled database migration. Exiting application."));
        QCoreApplication::quit();
        endProcess(QStringLiteral("Database migration cancelled by user"));
    }

    Log::line(QStringLiteral("User confirmed database deletion. Recreating database..."));
    StoreCopy::Failure copyFailure;
    if (!StoreCopy::keep(path, copyFolder, &copyFailure)) {
        Log::line(QStringLiteral("Could not keep a copy of the database, so it was not deleted: ") + copyFailure.text);
        // A full disk is the likely cause, and one the user can mend; the copies kept earlier
        // take room too, but they are the user's to delete.
        const QString earlier = StoreCopy::hasCopies(path)
            ? QStringLiteral("\n\nCopies of the database kept earlier are in:\n") + StoreCopy::copiesFolder(path)
            : QString();
        tellAndEnd(QStringLiteral("Database Not Deleted"),
                   copyFailure.diskFull
                       ? QStringLiteral("Tavo Orlune could not keep a copy of its database because the disk is full, so it deleted "
                                        "nothing and will quit.\n\nFree some space on the disk, then start Tavo Orlune again.")
                             + earlier
                       : QStringLiteral("Tavo Orlune could not keep a copy of its database, so it deleted nothing and will quit.\n\n"
                                        "Check that the disk has free space, then start Tavo Orlune again.\n\nError: ")
                             + copyFailure.text + earlier,
                   QStringLiteral("Could not keep a copy of the database: ") + copyFailure.text);
    }
    Log::line(QStringLiteral("Kept a copy of the database in: ") + copyFolder);
    for (const QString &suffix : StoreCopy::storeFileSuffixes())
        QFile::remove(path + suffix);
    Log::line(QStringLiteral("Deleted old database at: ") + QUrl::fromLocalFile(path).toString());
    try {
        auto container = std::make_unique<ModelContainer>(storeSchema, configurationFor(path));
        Log::line(QStringLiteral("Successfully created new ModelContainer with updated schema"));
        return container.release();
    } catch (const StoreError &e) {
        endProcess(QStringLiteral("Could not create ModelContainer even after database reset: ") + e.localizedDescription());
    }
}

} // namespace ModelStore
