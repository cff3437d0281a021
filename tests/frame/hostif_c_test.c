/* hostif.h is a C interface: it must build as C, and the slots and ids it
 * gives C code must be those the frame and the host use. */
#include "sf/hostif.h"

int main(void) {
  /* The cell routines are kept out of their order. */
  if (SoSlotOfId(SO_EMITCELL) != 15 || SoSlotOfId(SO_EMITCELLTEXT) != 13 ||
      SoSlotOfId(SO_EMITCELLTEXTMORE) != 14)
    return 1;
  if (SoSlotOfId(SO_EMITCHAR) != 0 || SoSlotOfId(SO_BREAK) != 12 || SoSlotOfId(SO_EMITFIELD) != 16 ||
      SoSlotOfId(SO_ENDDOCPROPERTY) != 62)
    return 2;
  /* Ids without a routine keep their slot; ids outside the table have none. */
  if (SoSlotOfId(30) != 29 || SoSlotOfId(64) != 63 || SoSlotOfId(0) != -1 || SoSlotOfId(65) != -1)
    return 3;
  if (!SoIdIsCallable(SO_EMITCHAR) || !SoIdIsCallable(SO_ENDDOCPROPERTY) || SoIdIsCallable(30) ||
      SoIdIsCallable(31) || SoIdIsCallable(33) || SoIdIsCallable(50) || SoIdIsCallable(64) ||
      SoIdIsCallable(0))
    return 4;
  return 0;
}
