// Numbers of the locator's messages, as the message file holds them, and the rows of the
// notices below the error line. The messages the catalogue reports are named with its host.
#pragma once

#include "kt9loc/catalogue/host.h"

namespace kt9loc {

constexpr int MSG_MAIN_SCREEN = 3;           ///< the header box of the main screen
constexpr int MSG_DIRECTORY_LINE = 6;        ///< the directory dialog's field label
constexpr int MSG_BAD_DIRECTORY = 13;        ///< the directory does not exist or is not valid
constexpr int MSG_NO_MEMORY = 22;            ///< not enough memory for the buffers
constexpr int MSG_NOTHING_NEW = 23;          ///< the review of an empty work list
constexpr int MSG_BAD_FILE_SPEC = 24;        ///< not a valid file specification
constexpr int MSG_NO_CONTROL_FILE = 25;      ///< kt9loc.ctl cannot be created
constexpr int MSG_CATALOGUE_DAMAGED = 31;    ///< the control file is damaged or incomplete
constexpr int MSG_DAMAGED_QUESTION = 32;     ///< new catalogue, leave or a setting command
constexpr int MSG_MORE_NAMES = 42;           ///< the work list goes on past this page
constexpr int MSG_ACTIVE_COUNT = 43;         ///< the label of the active count
constexpr int MSG_DEAD_COUNT = 44;           ///< the label of the dead count
constexpr int MSG_FILE_SPEC_LINE = 45;       ///< the file specification dialog's field label
constexpr int MSG_EXCLUSIONS_LINE = 46;      ///< the exclusion editor's help line
constexpr int MSG_FILE_SPEC_SCREEN = 47;     ///< the header box of the file specification
constexpr int MSG_EXCLUSIONS_SCREEN = 48;    ///< the header box of the exclusion editor
constexpr int MSG_DIRECTORY_SCREEN = 49;     ///< the header box of the directory dialog
constexpr int MSG_COMPACTION_QUESTION = 62;  ///< rebuild now to reclaim the space?
constexpr int MSG_ABANDON_QUESTION = 64;     ///< stop indexing after Escape? (a new catalogue)
constexpr int MSG_REVIEW_PROMPT = 69;        ///< the review screen's key line
constexpr int MSG_CATALOGUE_BUSY = 71;       ///< another run works on that catalogue
constexpr int MSG_ABANDON_KEEPS = 76;        ///< stop indexing? (an existing catalogue)
constexpr int MSG_INDEXED_COUNT = 90;        ///< the label of the count of the update just ended
constexpr int MSG_UNLISTED_COUNT = 91;       ///< the label of the count of non-DOS names
constexpr int MSG_DIRECTORY_TOO_LONG = 92;   ///< a typed directory longer than 45 characters
constexpr int MSG_KEPT_LIST_NOTE = 93;       ///< when a kept exclusion list takes effect
constexpr int MSG_FILE_SPEC_NOTE = 94;       ///< how long a file specification holds

/// The row above the error line, where the main screen shows the count of the update just
/// ended and the dialogs their notes.
constexpr int NOTE_ROW = 11;
/// The question row below the error line, and the row below it that a long notice takes.
constexpr int QUESTION_ROW = 13;
constexpr int NOTICE_LAST_ROW = 14;

}  // namespace kt9loc
