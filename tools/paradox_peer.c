/* Prints a Paradox table's values through pxlib (Debian pxlib-dev), one
   record a line, tab-separated, for tools/paradox_peer.py; not built by CI:
     cc -O2 -o paradox_peer tools/paradox_peer.c $(pkg-config --cflags --libs pxlib)
   Dates are day numbers, memo and BLOB fields "(type N)". */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  pxdoc_t *px = PX_new();
  if (PX_open_file(px, argv[1]) < 0) { fprintf(stderr, "cannot open\n"); return 1; }
  int nf = PX_get_num_fields(px), nr = PX_get_num_records(px);
  pxfield_t *f = PX_get_fields(px);
  int rs = 0;
  for (int i = 0; i < nf; i++) { printf("%s%s", i ? "\t" : "", f[i].px_fname); rs += f[i].px_flen; }
  printf("\n");
  char *data = malloc(rs + 1);
  for (int r = 0; r < nr; r++) {
    if (!PX_get_record(px, r, data)) { fprintf(stderr, "record %d fails\n", r); break; }
    int off = 0;
    for (int i = 0; i < nf; i++) {
      if (i) putchar('\t');
      char *p = data + off; int len = f[i].px_flen;
      switch (f[i].px_ftype) {
        case pxfAlpha: { char *v; if (PX_get_data_alpha(px, p, len, &v) > 0) { fputs(v, stdout); px->free(px, v); } break; }
        case pxfDate: { long v; if (PX_get_data_long(px, p, len, &v) > 0) printf("%ld", v); break; }
        case pxfShort: { short v; if (PX_get_data_short(px, p, len, &v) > 0) printf("%d", v); break; }
        case pxfCurrency: case pxfNumber: { double v; if (PX_get_data_double(px, p, len, &v) > 0) printf("%.15g", v); break; }
        default: printf("(type %d)", f[i].px_ftype); break;
      }
      off += len;
    }
    putchar('\n');
  }
  PX_close(px);
  return 0;
}
