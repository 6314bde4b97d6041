#include "kt9index/document/pass_state.h"

int16_t pass = MASK_BODY;
int16_t page_number = 1;
int16_t header_done = 0;
int16_t accent_value = 0;
uint8_t document_left_margin = 0;

void pass_state_reset() {
  pass = MASK_BODY;
  page_number = 1;
  header_done = 0;
  accent_value = 0;
  document_left_margin = 0;
}
