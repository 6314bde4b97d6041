/*
 * Sets up the locator's global state for one run and takes it down again. The run state holds bare
 * pointers into the fixture's two buffers, so the fixture must live as long as the run, and the
 * file system passed in must outlive the fixture.
 */
#include "fuzz/kt9loc_fixture.h"

#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "platform/dos/file.h"

namespace kt9fuzz {

LocatorFixture::LocatorFixture(dos::MemoryFileSystem* fs, uint32_t row_bytes) {
  // The file system goes in first, because the message file is opened through it below.
  dos::set_file_system(fs);
  start_headless();
  kt9loc::Parameters& params = kt9loc::parameters();
  // The parameters are global, so values from an earlier run are wiped before the ones needed here
  // are set.
  params = kt9loc::Parameters{};
  params.header_attr = 0x1F;
  params.header_highlight_attr = 0x1E;
  params.normal_attr = 0x07;
  params.highlight_attr = 0x0F;
  params.status_attr = 0x70;
  std::snprintf(params.catalogue_dir, kt9loc::DIRECTORY_SIZE, "%s", CATALOGUE_DIR);
  fs->add_dir(CATALOGUE_DIR);
  fs->add_file(kt9loc::MESSAGE_FILE_NAME, bin_file("vazaz.ovr"));
  kt9loc::read_message_head(dos::file_open(kt9loc::MESSAGE_FILE_NAME, dos::OPEN_READ));

  bitmap_.assign(kt9loc::BITMAP_ROWS * row_bytes, 0);
  copy_.assign(kt9loc::COPY_BUFFER_SIZE, 0);
  kt9loc::RunState& st = kt9loc::run_state();
  st = kt9loc::RunState{};
  st.bitmap_buffer = bitmap_.data();
  st.bitmap_size = static_cast<uint32_t>(bitmap_.size());
  st.row_bytes = static_cast<uint16_t>(row_bytes);
  st.copy_buffer = copy_.data();
  kt9loc::catalogue() = kt9loc::Catalogue{};
  // Comes last, when the run state and the catalogue have both been replaced and the buffers are
  // in place.
  kt9loc::attach_run_to_catalogue();
}

LocatorFixture::~LocatorFixture() {
  // The files are closed while the catalogue still holds their handles and the in-memory disk is
  // still installed. The run state is reset before the buffers it points to are freed, which
  // happens after this body.
  kt9loc::close_catalogue_files();
  kt9loc::run_state() = kt9loc::RunState{};
  kt9loc::catalogue() = kt9loc::Catalogue{};
  kt9loc::close_message_file();
  dos::set_file_system(nullptr);
}

}  // namespace kt9fuzz
