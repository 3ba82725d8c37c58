/* The floor of a photo print: one process that decodes a JPEG file and compresses its
 * pixels again as the spooler side's image stage does (libjpeg's defaults, Huffman
 * optimisation, quality 83 with baseline forced, three components), the least a print of
 * the photo can cost with these libraries. Its output is the JPEG a printer receives for
 * the photo printed in colour at one pixel a dot.
 *
 * photo_floor IN.jpg OUT.jpg [--swap]: --swap hands the pixels over with red and blue
 * exchanged, as a bottom-up BGR bitmap of a Windows program holds them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: photo_floor IN.jpg OUT.jpg [--swap]\n");
        return 2;
    }
    const int swap = argc > 3 && strcmp(argv[3], "--swap") == 0;
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) {
        fprintf(stderr, "photo_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    struct jpeg_error_mgr errors;
    struct jpeg_decompress_struct d;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const size_t stride = (size_t)d.output_width * 3;
    unsigned char* pixels = malloc(stride * d.output_height);
    if (pixels == NULL) {
        fprintf(stderr, "photo_floor: out of memory\n");
        return 1;
    }
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    const JDIMENSION width = d.output_width, height = d.output_height;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(in);
    if (swap)
        for (size_t i = 0; i < stride * height; i += 3) {
            const unsigned char r = pixels[i];
            pixels[i] = pixels[i + 2];
            pixels[i + 2] = r;
        }

    FILE* out = fopen(argv[2], "wb");
    if (out == NULL) {
        fprintf(stderr, "photo_floor: cannot write %s\n", argv[2]);
        return 1;
    }
    struct jpeg_compress_struct c;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    c.optimize_coding = TRUE;
    jpeg_set_quality(&c, 83, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels + stride * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(pixels);
    return fclose(out) == 0 ? 0 : 1;
}
