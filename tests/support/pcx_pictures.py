"""PCX test pictures, 320 x 200 x 256, written by Pillow (an encoder that is
not ours): for the tests that read them back and the benchmarks that time
their decoding."""

import os


def write_pictures(directory, palette, pictures):
    """Writes each of pictures (file name to 64,000 pixel indices, row by
    row) into directory with the palette (768 values, 0-255); returns the
    names."""
    from PIL import Image

    for name, pixels in pictures.items():
        im = Image.new("P", (320, 200))
        im.putpalette(palette)
        im.putdata(pixels)
        im.save(os.path.join(directory, name))
    return list(pictures)
