/* The record primitives and chart entry points the presentation plug-in
 * exports by name, with their C signatures. The instance handle comes
 * first, except for GETCHTDATA, which takes it last. The stream argument is
 * the document's FilterStream. */
#ifndef FLTFREELANCE_EXPORTS_H
#define FLTFREELANCE_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next byte 0-255, or -1 at the end of the data. */
int16_t DBXGETC(uint16_t inst, void* stream);
/* The stream's position. */
uint32_t DBXTELL(uint16_t inst, void* stream);
/* whence 0 absolute, 1 relative; 0, or -1 when the host's seek fails. */
int16_t DBXSEEK(uint16_t inst, void* stream, int32_t offset, uint16_t whence);
/* Two bytes, low first (0xFFFF at the end of the data). */
uint16_t GETINT(uint16_t inst, void* stream);
/* Two words, low first. */
uint32_t GETLONG(uint16_t inst, void* stream);
/* The values of one chart data item; non-zero ends the page's read. */
int16_t GETCHTDATA(uint16_t count, uint16_t item, uint16_t inst);
/* Lays out the chart area of the chart just read. */
int16_t SETUPCHARTAREA(uint16_t inst);
/* Draws the pending chart; 0 when it is complete. */
int16_t SOCHARTDONE(uint16_t inst);

#ifdef __cplusplus
}
#endif

#endif
