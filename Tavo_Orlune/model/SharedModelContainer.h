#pragma once
#include "Platform/Store/ModelContainer.h"

#include <QString>

// The application's one store: default.store in the application's data folder, holding the
// six models under schema version 1.0.0.
namespace ModelStore {
// The schema, models in registration order: AppStoreData, TaskData, TranscriptData,
// ChatMessageData, AppIconData, CategoryData.
Schema schema();
QString defaultStorePath();
// Opens the store at path and proves it can be written; a store written under an earlier
// layout of the models is carried over first (StoreMigration.h). A store that cannot be
// carried over (another schema, models this version does not have) or a file that is not a
// database: asks the user whether to quit, the default, which keeps the store as it is, or to
// delete it and start again, which first keeps a whole copy of it with its side files in a
// private folder under "store copies" beside it (StoreCopy.h; named in the question and in the
// log; when no copy can be made, nothing is deleted and the process ends, saying so, and
// saying when the disk is full). What a copy cut short left is removed first. Any other failure (full disk,
// read-only folder, I/O error): tells the user and ends the process with the data kept.
// Answers a container (the caller's: the composition root makes the program's one) or ends
// the process.
ModelContainer *openWithRecovery(const QString &path);
}
