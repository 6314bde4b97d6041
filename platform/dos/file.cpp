#include "platform/dos/file.h"

#include "platform/dos/disk_fs.h"

namespace dos {

namespace {
FileSystem* current = nullptr;
}  // namespace

FileSystem& file_system() {
  return current ? *current : disk_file_system();
}

FileSystem* set_file_system(FileSystem* fs) {
  FileSystem* previous = &file_system();
  current = fs;
  return previous;
}

int16_t file_open(const char* path, int mode) {
  return file_system().open(path, mode);
}
int16_t file_create(const char* path) {
  return file_system().create(path);
}
int32_t file_read(int16_t handle, void* buffer, uint32_t count) {
  return file_system().read(handle, buffer, count);
}
int32_t file_write(int16_t handle, const void* buffer, uint32_t count) {
  return file_system().write(handle, buffer, count);
}
int32_t file_seek(int16_t handle, int32_t offset, int from) {
  return file_system().seek(handle, offset, from);
}
int file_close(int16_t handle) {
  return file_system().close(handle);
}
int file_delete(const char* path) {
  return file_system().remove(path);
}
int file_rename(const char* from, const char* to) {
  return file_system().rename(from, to);
}
int file_replace(const char* from, const char* to) {
  return file_system().replace(from, to);
}
int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) {
  return file_system().find_first(path, mask, state, entry);
}
int find_next(FindState* state, FindEntry* entry) {
  return file_system().find_next(state, entry);
}

}  // namespace dos
