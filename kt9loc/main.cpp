// kt9loc: keeps the trigram-signature catalogue of one directory of documents.
#include "kt9loc/shell/main_loop.h"
#include "platform/dos/process.h"

int main(int argc, char** argv) {
  dos::set_program_name(argv[0]);
  dos::start_process();
  dos::terminate(kt9loc::run_locator(argc, argv));
}
