#include "Platform/ModalPrompt.h"
#include "model/SharedModelContainer.h"
#include "model/StoreCopy.h"
#include "Platform/ProcessServices.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// As root, folder permissions would not stop the store: drop the capabilities that override
// them, so a read-only folder is read-only here too.
void dropFilePermissionOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    ::syscall(SYS_capset, &header, data);
}

// The bytes the disk still takes.
qint64 g_room = 0;

// A disk that fills: a write takes what room is left (a short write), the next one fails.
ssize_t fillingDisk(int fd, const void *data, size_t size)
{
    if (g_room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t put = ::write(fd, data, std::min<size_t>(size, size_t(g_room)));
    g_room -= put;
    return put;
}

// The process killed after the copy's first piece, as by SIGKILL or the quit deadline.
ssize_t killedMidway(int fd, const void *data, size_t size)
{
    [[maybe_unused]] const ssize_t put = ::write(fd, data, std::min<size_t>(size, 4096));
    ::raise(SIGKILL);
    return -1;
}
}

// Opens the application's store as the program does, answering every prompt with its cancel
// button, or, when the argument is "accept", with "Delete and Continue" where it is offered
// (else the first button), and printing each prompt. "full-disk=N": the disk takes N more bytes
// of the store's copy; "killed-midway": the process is killed while it copies the store.
int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    QStandardPaths::setTestModeEnabled(true); // the same folders as the test that runs it
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TavoOrlune"));
    dropFilePermissionOverrides();
    const bool accept = app.arguments().contains(QStringLiteral("accept"));
    for (const QString &argument : app.arguments()) {
        if (argument.startsWith(QStringLiteral("full-disk="))) {
            g_room = argument.section(QLatin1Char('='), 1).toLongLong();
            StoreCopy::setWriter(fillingDisk);
        } else if (argument == QLatin1String("killed-midway")) {
            StoreCopy::setWriter(killedMidway);
        }
    }
    ModalPrompt::setResponder([accept](const PromptRequest &request) {
        std::printf("prompt: %s | %s\n%s\n", qPrintable(request.title), qPrintable(request.buttons.join(QStringLiteral(", "))),
                    qPrintable(request.text));
        std::fflush(stdout);
        if (accept)
            return std::max(0, int(request.buttons.indexOf(QStringLiteral("Delete and Continue"))));
        return request.cancelIndex < 0 ? 0 : request.cancelIndex;
    });
    delete ModelStore::openWithRecovery(ModelStore::defaultStorePath());
    std::printf("container returned\n");
    return 0;
}
