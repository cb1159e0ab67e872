/*
 * Copies a store's database and its side files into a folder named after the time, in a folder
 * beside the store, and makes sure the copy is on disk before it is used. keep creates the copies
 * folder, writes each file that exists into a folder marked " (incomplete)" through copyFile and
 * writeAll, syncs the files and the folders, and then renames the marked folder to its own name.
 * If any step fails, keep removes the marked folder and also removes the copies folder if it is
 * now empty. removeIncomplete later clears marked folders left by a run that was cut short. Every
 * write goes through a function pointer that setWriter replaces, and every error comes back as
 * text and a disk-full flag in a Failure.
 */
#include "model/StoreCopy.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// When null, writeAll uses ::write. The pointer is shared by every copy made in the process.
StoreCopy::Writer g_writer = nullptr;

// The mark on a folder still being written: keep appends it, isIncomplete tests for it, and
// newCopyFolder avoids names it would clash with.
const QString kIncomplete = QStringLiteral(" (incomplete)");

QByteArray native(const QString &path)
{
    // Turns a QString path into the file-name bytes that the POSIX calls below take.
    return QFile::encodeName(path);
}

// Always false: the failure of the system call on path that set code.
bool failed(StoreCopy::Failure *failure, const QString &path, int code)
{
    // The text joins the path and the system's message for code. Each caller passes errno from the
    // call that just failed, or a copy of it saved before close.
    failure->text = path + QStringLiteral(": ") + qt_error_string(code);
    // ENOSPC means the disk is full and EDQUOT means the user's quota is spent. Both set diskFull.
    failure->diskFull = code == ENOSPC || code == EDQUOT;
    return false;
}

// Writes all size bytes. A write may take fewer, as when the disk fills: only the next one
// says why.
bool writeAll(int fd, const char *data, size_t size)
{
    // The writer is read on every call, so a writer set between two copies applies from the next
    // write.
    const StoreCopy::Writer write = g_writer ? g_writer : ::write;
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        // A signal arrived before any byte was written: retry the same range.
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so EIO gives failed() a code to report in place
            // of whatever errno held.
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        // Only the unwritten tail is sent again. For example, with 1048576 bytes to write and
        // 307200 taken, the next call gets the remaining 741376 bytes.
        size -= size_t(put);
    }
    return true;
}

// Copies the file at from to a new file at to (never over one), 0600, on disk before it
// answers true.
bool copyFile(const QString &from, const QString &to, StoreCopy::Failure *failure)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(failure, from, errno);
    // Closes the input on every return below, whether it succeeds or fails.
    auto closeIn = qScopeGuard([in] { ::close(in); });
    // O_EXCL makes open fail if anything already exists at to, so a copy never writes over a file.
    // Mode 0600 (less the umask) keeps the file private.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return failed(failure, to, errno);
    auto closeOut = qScopeGuard([out] { ::close(out); });
    // Pieces: a store may be larger than what is wise to hold in memory at once.
    std::vector<char> piece(1 << 20);
    for (;;) {
        // Reads at most one piece (1 << 20 = 1048576 bytes). A short read is fine; the loop simply
        // reads again.
        const ssize_t got = ::read(in, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(failure, from, errno);
        // A read of zero bytes is end of file: the whole source has been written.
        if (got == 0)
            break;
        // writeAll leaves errno set by the write that failed, so the destination path is what gets
        // reported.
        if (!writeAll(out, piece.data(), size_t(got)))
            return failed(failure, to, errno);
    }
    // Returns true only after the file's data has reached the disk. A full disk reported only at
    // this flush fails the copy too.
    return ::fsync(out) == 0 || failed(failure, to, errno);
}

// Puts a folder's entries (files made or renamed in it) on disk.
bool syncFolder(const QString &folder, StoreCopy::Failure *failure)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(failure, folder, errno);
    const bool synced = ::fsync(fd) == 0;
    // errno is saved before close, which may overwrite it.
    const int code = errno;
    ::close(fd);
    return synced || failed(failure, folder, code);
}

QFileInfoList folders(const QString &copies)
{
    // Real folders only, hidden ones included. A symbolic link in the copies folder is never
    // counted or removed.
    return QDir(copies).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

bool isIncomplete(const QFileInfo &folder)
{
    // Decided by the folder's name alone.
    return folder.fileName().endsWith(kIncomplete);
}

} // namespace

namespace StoreCopy {

const QStringList &storeFileSuffixes()
{
    // The empty suffix is the database file itself. This list also sets the order in which keep
    // copies the files.
    static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

QString copiesFolder(const QString &storePath)
{
    // The copies folder sits in the store's own folder.
    return QFileInfo(storePath).absolutePath() + QStringLiteral("/store copies");
}

QString newCopyFolder(const QString &storePath)
{
    // UTC time to the second, with dots in place of colons in the time.
    const QString stamp = copiesFolder(storePath) + QLatin1Char('/')
        + Scheduler::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString folder = stamp;
    // Two copies made in the same second get " (2)", " (3)" and so on. A name counts as taken if
    // either it or its marked form exists, so neither the copy nor its marked folder lands on an
    // existing folder.
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo::exists(folder + kIncomplete); ++n)
        folder = stamp + QStringLiteral(" (%1)").arg(n);
    return folder;
}

bool hasCopies(const QString &storePath)
{
    const QFileInfoList all = folders(copiesFolder(storePath));
    // Marked folders do not count, so a copy that was cut short never reads as a kept copy. A
    // missing copies folder gives an empty list, and so false.
    return std::any_of(all.begin(), all.end(), [](const QFileInfo &folder) { return !isIncomplete(folder); });
}

bool keep(const QString &storePath, const QString &folder, Failure *failure)
{
    const QString copies = copiesFolder(storePath);
    // EEXIST means the copies folder is already there, holding earlier copies, which is fine.
    if (::mkdir(native(copies).constData(), 0700) != 0 && errno != EEXIST)
        return failed(failure, copies, errno);
    const QString incomplete = folder + kIncomplete;
    // whole carries the result through every step. Once it is false, && skips the remaining steps,
    // so failure keeps the text of the first failure.
    bool whole = ::mkdir(native(incomplete).constData(), 0700) == 0 || failed(failure, incomplete, errno);
    const QString name = QFileInfo(storePath).fileName();
    for (const QString &suffix : storeFileSuffixes())
        whole = whole && (!QFileInfo::exists(storePath + suffix) || copyFile(storePath + suffix, incomplete + QLatin1Char('/') + name + suffix, failure));
    // The order matters. First the marked folder is synced so the file names are on disk, then it
    // is renamed, then the copies folder is synced so the rename itself is on disk. Only after all
    // three does a folder carry its own name.
    whole = whole && syncFolder(incomplete, failure)
         && (::rename(native(incomplete).constData(), native(folder).constData()) == 0 || failed(failure, folder, errno))
         && syncFolder(copies, failure);
    if (!whole) {
        QDir(incomplete).removeRecursively();
        QDir().rmdir(copies); // only when empty: copies kept earlier stay
    }
    return whole;
}

void removeIncomplete(const QString &storePath)
{
    const QString copies = copiesFolder(storePath);
    bool removed = false;
    // Only marked folders are removed. Whole copies are never touched.
    for (const QFileInfo &folder : folders(copies)) {
        if (!isIncomplete(folder))
            continue;
        const bool gone = QDir(folder.filePath()).removeRecursively();
        // gone is computed before this line, so every marked folder is tried even after one
        // removal has succeeded.
        removed = removed || gone;
        Log::line((gone ? QStringLiteral("Removed a copy of the database cut short: ") : QStringLiteral("Could not remove a copy of the database cut short: "))
                  + folder.filePath());
    }
    // The copies folder is tried for removal only if something was removed, and rmdir succeeds
    // only if the folder is now empty.
    if (removed)
        QDir().rmdir(copies); // only when empty
}

void setWriter(Writer writer)
{
    g_writer = writer;
}

} // namespace StoreCopy
