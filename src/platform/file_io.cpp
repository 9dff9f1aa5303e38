// POSIX implementation of the binary-file and directory layer.
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/path.h"

void (*file_step_observer)() = nullptr;

namespace {

void file_step() {
    if (file_step_observer) file_step_observer();
}

}  // namespace

int file_create(const char* name) {
    file_step();
    return ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

int file_open_regular(const char* name, std::uint64_t max_bytes, file_refusal& refusal) {
    refusal = file_cannot_open;
    struct stat before {};
    if (!name || ::stat(name, &before) != 0) return -1;
    refusal = file_not_regular;
    if (!S_ISREG(before.st_mode)) return -1;
    // Without O_NONBLOCK a FIFO put in place after the stat would hold the open for ever.
    int handle = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (handle < 0) {
        refusal = file_cannot_open;
        return -1;
    }
    struct stat opened {};
    if (::fstat(handle, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(handle);
        return -1;
    }
    if (max_bytes > 0 && static_cast<std::uint64_t>(opened.st_size) > max_bytes) {
        ::close(handle);
        refusal = file_too_large;
        return -1;
    }
    int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    refusal = file_opened;
    return handle;
}

std::FILE* text_open_regular(const char* name, std::uint64_t max_bytes, file_refusal& refusal) {
    int handle = file_open_regular(name, max_bytes, refusal);
    if (handle < 0) return nullptr;
    std::FILE* stream = ::fdopen(handle, "r");
    if (!stream) {
        ::close(handle);
        refusal = file_cannot_open;
    }
    return stream;
}

const char* file_refusal_text(file_refusal refusal) {
    switch (refusal) {
        case file_opened: return "opened";
        case file_not_regular: return "is not a regular file";
        case file_too_large: return "is too large";
        case file_cannot_open: break;
    }
    return "cannot be opened";
}

file_refusal file_check(const char* name) {
    file_refusal refusal;
    int handle = file_open_regular(name, 0, refusal);
    if (handle >= 0) ::close(handle);
    return refusal;
}

int file_close(int handle) {
    return handle >= 0 && ::close(handle) == 0 ? 0 : 1;
}

int64_t file_size(int handle) {
    struct stat s {};
    return ::fstat(handle, &s) == 0 ? static_cast<int64_t>(s.st_size) : -1;
}

// The build asks for 64-bit file offsets on every target (cmake/evoka.cmake).
static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

int file_seek(int handle, int64_t offset) {
    if (offset < 0) {
        errno = EINVAL;
        return 1;
    }
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) ? 0
                                                                                               : 1;
}

namespace {

// Repeats a read or write until count bytes have moved, the file ends or an error stops it.
template <typename Byte, typename Call>
std::size_t transfer(int handle, Byte* buffer, std::size_t count, Call call) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = call(handle, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

std::size_t file_read(int handle, void* buffer, std::size_t count) {
    return transfer(handle, static_cast<unsigned char*>(buffer), count, ::read);
}

std::size_t file_write(int handle, const void* buffer, std::size_t count) {
    file_step();
    return transfer(handle, static_cast<const unsigned char*>(buffer), count, ::write);
}

int file_truncate(int handle, int64_t size) {
    file_step();
    if (size < 0) {
        errno = EINVAL;
        return 1;
    }
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : 1;
}

int file_sync(int handle) {
    file_step();
    return ::fsync(handle) == 0 ? 0 : 1;
}

int file_sync_name(const char* name) {
    int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return 1;
    int failed = file_sync(handle);
    ::close(handle);
    return failed;
}

namespace {

// The rename itself lives in the directory; without this a crash could bring back the old entry.
void sync_directory_of(const char* name) {
    std::string dir(path_directory(name));
    int handle = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

}  // namespace

bool file_rename_by_link = false;

int file_rename(const char* from, const char* to) {
    file_step();
    if (::rename(from, to) != 0) return 1;
    sync_directory_of(to);
    return 0;
}

int file_rename_new(const char* from, const char* to) {
    file_step();
    int failed =
        file_rename_by_link ? -1 : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    // A file system or kernel without the flag: a hard link is refused just as well when the
    // name exists, and the work name is dropped once the file has its new one.
    if (failed != 0 && (file_rename_by_link || errno == EINVAL || errno == ENOSYS)) {
        failed = ::link(from, to);
        if (failed == 0) ::unlink(from);
    }
    if (failed != 0) return errno == EEXIST ? 2 : 1;
    sync_directory_of(to);
    return 0;
}

int file_replace(const char* name, const char* work_name, const void* bytes, std::size_t count) {
    int handle = file_create(work_name);
    if (handle < 0) return 1;
    bool failed = file_write(handle, bytes, count) < count;
    failed = file_sync(handle) != 0 || failed;
    failed = file_close(handle) != 0 || failed;
    if (failed || file_rename(work_name, name) != 0) {
        ::unlink(work_name);
        return 1;
    }
    return 0;
}

std::size_t file_read_prefix(const char* name, void* buffer, std::size_t count) {
    file_refusal refusal;
    int handle = file_open_regular(name, 0, refusal);
    if (handle < 0) return 0;
    std::size_t n = file_read(handle, buffer, count);
    ::close(handle);
    return n;
}

const char* file_error_text() {
    return std::strerror(errno);
}

int directory_matches(const char* pattern, directory_visitor visit, void* context) {
    std::string_view whole(pattern ? pattern : "");
    std::string dir(path_directory(whole));
    std::string_view name_pattern = whole.substr(dir.size());
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!listing) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!name_matches(name_pattern, name)) continue;
        if (visit) visit(count, name, context);
        ++count;
    }
    ::closedir(listing);
    return count;
}
