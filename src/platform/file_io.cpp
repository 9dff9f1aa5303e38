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

int file_create(const char* name) {
    return ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

int file_open_read(const char* name) {
    return ::open(name, O_RDONLY | O_CLOEXEC);
}

bool file_readable(const char* name) {
    int handle = file_open_read(name);
    if (handle < 0) return false;
    ::close(handle);
    return true;
}

int file_close(int handle) {
    return handle >= 0 && ::close(handle) == 0 ? 0 : 1;
}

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
    return transfer(handle, static_cast<const unsigned char*>(buffer), count, ::write);
}

int file_sync(int handle) {
    return ::fsync(handle) == 0 ? 0 : 1;
}

int file_sync_name(const char* name) {
    int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return 1;
    int failed = file_sync(handle);
    ::close(handle);
    return failed;
}

int file_rename(const char* from, const char* to) {
    if (::rename(from, to) != 0) return 1;
    // The rename itself lives in the directory; without this a crash could bring back the old
    // entry.
    std::string dir(path_directory(to));
    int handle = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
    return 0;
}

std::size_t file_read_prefix(const char* name, void* buffer, std::size_t count) {
    int handle = file_open_read(name);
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
