// The parameter records of the edit fields: their flags, lengths, character tables and
// number formats.
#include "controls/ui_controls.h"

namespace {

// Resource strings of the character tables, each list ended by 0.
const DWORD kDigits[] = {9219, 0};
const DWORD kTwoByteDigits[] = {9233, 0};
// The first two tables are those of kIdentifiers and 9221 is added, so a change to string 9235 or
// 9220 reaches the name fields and the identifier fields alike.
const DWORD kNames[] = {9235, 9220, 9221, 0};
const DWORD kTwoByteNames[] = {9222, 0};
const DWORD kIdentifiers[] = {9235, 9220, 0};
const DWORD kMail[] = {9223, 0};
const DWORD kNetwork[] = {9225, 0};
// Shares 9219 with kDigits, so what the plain digit fields list is listed here too, with the table
// 9227 on top.
const DWORD kInsertPositions[] = {9219, 9227, 0};
const DWORD kFormNameInhibited[] = {9237, 0};

// The usual last member of the records below. Four depart from it: the mailbox number has
// kMailbox, and the two form names and the network address have 0.
constexpr DWORD kAll = UI_EDIT_CHECK_ALL;
// The mailbox number is not checked when it loses the focus.
constexpr DWORD kMailbox = UI_EDIT_CHECK_KILLACTIVE | UI_EDIT_CHECK_OK | UI_EDIT_CHECK_RESET | 0x01;

const EditStr kStrLorvet = {kDigits, kTwoByteDigits, nullptr, nullptr, 4726};
const EditStr kStrInsertPosition = {kInsertPositions, kTwoByteDigits, nullptr, nullptr, 4730};
const EditStr kStrNames = {kNames, kTwoByteNames, nullptr, nullptr, 425};
const EditStr kStrFormUseName = {kNames, kTwoByteDigits, nullptr, nullptr, 445};
const EditStr kStrMail = {kMail, kTwoByteDigits, nullptr, nullptr, 738};
const EditStr kStrDigitPassword = {kDigits, kTwoByteDigits, nullptr, nullptr, 743};
const EditStr kStrIdentifier = {kIdentifiers, kTwoByteDigits, nullptr, nullptr, 738};
const EditStr kStrNetwork = {kNetwork, kTwoByteDigits, nullptr, nullptr, UI_NONE};

} // namespace

// In C++ a const object at namespace scope is visible only in its own file unless an extern
// declaration comes before it, so a record used elsewhere needs one in the header.
const EditStr EditStrFormRegName = {kNames, kTwoByteDigits, kFormNameInhibited, nullptr, 447};

const EditNum EditNumNormal = {0, 0};
// Goes with flag 0x0040: each record below that has this bit points here, and no other record
// does. Change the flag and the format together.
const EditNum EditNumFloat1 = {1, 0};
const EditNum EditNumConvert = {0, 1};

// Flag 0x0001 marks the records that point to an EditNum and have no EditStr; 0x0002 marks those
// that point to an EditStr. A new record should keep that pairing. The second member is the
// length, here 4.
const EditInfo EditInfoNumSigned = {0x0011, 4, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoNumUnSigned = {0x0021, 4, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoNumFloat = {0x0061, 4, nullptr, &EditNumFloat1, kAll};
const EditInfo EditInfoPboBookletNumber = {0x0021, 2, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoNumBookletMargin = {0x0421, 3, nullptr, &EditNumConvert, kAll};
const EditInfo EditInfoNumMgn = {0x0421, 3, nullptr, &EditNumConvert, kAll};
const EditInfo EditInfoPaperMargin = {0x0461, 4, nullptr, &EditNumFloat1, kAll};
// Has 0x0010, as EditInfoNumSigned does, where EditInfoPaperMargin has 0x0020, and its length is
// one more, 5 against 4.
const EditInfo EditInfoPrpPrintPosition = {0x0451, 5, nullptr, &EditNumFloat1, kAll};
const EditInfo EditInfoDlyHour = {0x0021, 2, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoDlyMinute = {0x0021, 2, nullptr, &EditNumNormal, kAll};
// The only record with kMailbox as its checks; putting kAll here would bring back the check on
// losing the focus.
const EditInfo EdtInfoLorvetBoxNum = {0x0102, 3, &kStrLorvet, nullptr, kMailbox};
const EditInfo EditInfoCopies = {0x0021, 3, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoZoom = {0x0021, 3, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoAppZoom = {0x0021, 5, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoInsertPosition = {0x0302, 99, &kStrInsertPosition, nullptr, kAll};
const EditInfo EditInfoClb = {0x0011, 2, nullptr, &EditNumConvert, kAll};
const EditInfo EditInfoEspStampName = {0x0102, 32, &kStrNames, nullptr, kAll};
// A text record (0x0002) that names a number format as well; the other text records leave that
// member null.
const EditInfo EditInfoEspStampString = {0x0102, 64, &kStrNames, &EditNumNormal, kAll};
const EditInfo EditInfoEspAngle = {0x0011, 3, nullptr, &EditNumConvert, kAll};
const EditInfo EditInfoEspFontSize = {0x0101, 3, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoHdrFontSize = {0x0101, 2, nullptr, &EditNumNormal, kAll};
const EditInfo EditInfoFntFontSize = {0x1341, 4, nullptr, &EditNumFloat1, kAll};
const EditInfo EditInfoFormDirectory = {0x0002, 127, &kStrNames, nullptr, kAll};
const EditInfo EditInfoFormRegName = {0x0002, 8, &EditStrFormRegName, nullptr, 0};
const EditInfo EditInfoFormUseName = {0x0002, 8, &kStrFormUseName, nullptr, 0};
const EditInfo EditInfoMailAddress = {0x0302, 128, &kStrMail, nullptr, kAll};
const EditInfo EditInfoOwnerName = {0x0102, 31, &kStrNames, nullptr, kAll};
const EditInfo EditInfoOwnerNameRWC = {0x0202, 31, &kStrNames, nullptr, kAll};
// Without the scramble flag: this password is stored as typed, as the job data and the
// job-control heads read it.
const EditInfo EditInfoJobOwnerPassword = {0x0202, 12, &kStrDigitPassword, nullptr, kAll};
const EditInfo EditInfoPaperKindName = {0x0302, 24, &kStrNames, nullptr, kAll};
const EditInfo EditInfoNetworkAddress = {0x0002, 22, &kStrNetwork, nullptr, 0};
const EditInfo EditInfoConfirmUserID = {0x0202, 32, &kStrNames, nullptr, kAll};
const EditInfo EditInfoConfirmUserIDPopup = {0x0202, 32, &kStrNames, nullptr, kAll};
// Stored as typed too (the popup's twin scrambles).
const EditInfo EditInfoConfirmUserIDPassword = {0x0202, 12, &kStrIdentifier, nullptr, kAll};
// 0x2202 is the 0x0202 of the record above plus the scramble flag 0x2000; length 12 and the
// character tables are the same in both.
const EditInfo EditInfoConfirmUserIDPasswordPopup = {0x2202, 12, &kStrIdentifier, nullptr, kAll};
const EditInfo EditInfoAccountID = {0x0202, 32, &kStrIdentifier, nullptr, kAll};
const EditInfo EditInfoAccountIDPopup = {0x0202, 32, &kStrIdentifier, nullptr, kAll};
const EditInfo EditInfoChargeUserID = {0x0302, 24, &kStrNames, nullptr, kAll};
const EditInfo EditInfoChargeUserIDPopup = {0x0302, 24, &kStrNames, nullptr, kAll};
// Here both records of the pair carry 0x2000, so the flag has to be changed in the two of them to
// keep them alike.
const EditInfo EditInfoChargeUserIDPassword = {0x2602, 12, &kStrDigitPassword, nullptr, kAll};
const EditInfo EditInfoChargeUserIDPasswordPopup = {0x2602, 12, &kStrDigitPassword, nullptr, kAll};
