// kt9index DOCUMENT STYLE-LIBRARY: writes the body document, the table of contents and the
// index of a document beside it.
#include <cstring>

#include "kt9index/shell/run_driver.h"
#include "platform/dos/process.h"

namespace {

const char HELP[] =
    "usage: kt9index DOCUMENT STYLE-LIBRARY\n"
    "Writes beside DOCUMENT its body document (.BOD), its table of contents (.TOC) and, when\n"
    "the style library asks for one, its index (.IDX; the previous one kept as .BAK).\n"
    "Run it in the document's folder: includes are found from the current directory.\n";

}  // namespace

int main(int argc, char** argv) {
  dos::set_program_name(argc > 0 ? argv[0] : nullptr);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    dos::write_stdout(HELP);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    dos::write_stdout("kt9index " KT9_VERSION "\n");
    return 0;
  }
  dos::start_process();
  dos::terminate(kt9index_main(argc, argv));
}
