// kt9index DOCUMENT STYLE-LIBRARY: writes the body document, the table of contents and the
// index of a document beside it.
#include "kt9index/shell/run_driver.h"
#include "platform/dos/process.h"

int main(int argc, char** argv) {
  dos::set_program_name(argc > 0 ? argv[0] : nullptr);
  dos::terminate(kt9index_main(argc, argv));
}
