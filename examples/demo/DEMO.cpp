// DEMO: what TESSERA's graphics routines can do together. Balls cut from a
// sprite sheet roll over a dusk sky on the double buffer and bounce off the
// edges and off each other; then the palette fades to black, the picture
// comes back and dissolves into black pixel by pixel, and it starts again.
// Esc quits.
//
//   DEMO [sheet.pcx]      (SPRITES.PCX by default)
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;
using namespace tessera;

#define NUM_BALLS 10
#define ROLL_FRAMES 4
#define FLASH_FRAME 4
#define FLASH_TIME 8 // frames a hit lights a ball
#define SPRITE_SECONDS 6
#define FRAMES_PER_SECOND 70
#define TOP 10 // rows above are the title bar
#define ESC 27

#define SKY_FIRST 16
#define GREY_FIRST 160
#define WHITE 255 // entries 0 and 255 are not faded

static pcx_picture_typ sheet;
static sprite_typ balls[NUM_BALLS];
static int hits = 0;

// Wait for the start of the next vertical retrace: one frame at 70 Hz.
static void wait_frame(void) {
    while (inportb(0x3DA) & 0x08) {
    }
    while (!(inportb(0x3DA) & 0x08)) {
    }
}

static int esc_pressed(void) {
    while (kbhit())
        if (getch() == ESC) return 1;
    return 0;
}

// The sky and the ground, and the title, drawn into the double buffer. The
// ROM-font routines draw through VideoBuffer, so it points at the double
// buffer while the title is drawn.
static void draw_background(void) {
    int y, x;
    far_ptr<std::uint8_t> screen;

    for (y = 0; y < 160; y++)
        for (x = 0; x < 320; x++)
            double_buffer[static_cast<std::uint16_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(SKY_FIRST + y * 64 / 160);
    for (y = 160; y < 200; y++)
        for (x = 0; x < 320; x++)
            double_buffer[static_cast<std::uint16_t>(y * 320 + x)] = static_cast<std::uint8_t>(
                GREY_FIRST + 12 + ((((x + (y - 160) * 2) / 16) + (y - 160) / 8) & 1) * 10 +
                (y - 160) / 4);

    screen = VideoBuffer;
    VideoBuffer = double_buffer;
    Blit_string(1, 2, 1, "TESSERA GRAPHICS DEMO", 1);
    Blit_string(0, 1, WHITE, "TESSERA GRAPHICS DEMO", 1);
    Blit_string(232, 1, 254, "ESC QUITS", 1);
    VideoBuffer = screen;
}

static void status_line(const char* what) {
    char line[41];
    sprintf(line, "%-12s HITS %4d", what, hits);
    Blit_string(8, 190, WHITE, line, 0);
}

static void make_balls(void) {
    int i, j, k, frame, clear;
    sprite_typ* ball;

    srand(1993);
    for (i = 0; i < NUM_BALLS; i++) {
        ball = &balls[i];
        // Places apart from the balls made already.
        do {
            Sprite_Init(ball, static_cast<std::int16_t>(rand() % (320 - 16)),
                        static_cast<std::int16_t>(TOP + rand() % (200 - 16 - TOP)),
                        static_cast<std::int16_t>(rand() % 5 - 2),
                        static_cast<std::int16_t>(rand() % 5 - 2), static_cast<std::int16_t>(i % 4),
                        0);
            clear = 1;
            for (j = 0; j < i; j++)
                if (Sprite_collision(ball, &balls[j])) clear = 0;
            if (!clear) Sprite_Delete(ball);
        } while (!clear);
        if (ball->user_1 == 0) ball->user_1 = 1;
        if (ball->user_2 == 0) ball->user_2 = -1;
        // user_1, user_2: speed across and down; user_4: the ball's row on
        // the sheet; user_3: the roll; state: frames of flash left.
        for (frame = 0; frame < ROLL_FRAMES; frame++)
            PCX_Grap_Bitmap(&sheet, ball, static_cast<std::int16_t>(frame),
                            static_cast<std::int16_t>(frame), ball->user_4);
        PCX_Grap_Bitmap(&sheet, ball, FLASH_FRAME, FLASH_FRAME, ball->user_4);
        ball->user_3 = static_cast<std::int16_t>(i);
    }
    for (k = 0; k < NUM_BALLS; k++)
        Behind_Sprite(&balls[k]);
}

static void move_ball(sprite_typ* ball) {
    ball->x = static_cast<std::int16_t>(ball->x + ball->user_1);
    ball->y = static_cast<std::int16_t>(ball->y + ball->user_2);
    if (ball->x < 0 || ball->x > 320 - 16) {
        ball->user_1 = static_cast<std::int16_t>(-ball->user_1);
        ball->x = static_cast<std::int16_t>(ball->x < 0 ? 0 : 320 - 16);
    }
    if (ball->y < TOP || ball->y > 200 - 16) {
        ball->user_2 = static_cast<std::int16_t>(-ball->user_2);
        ball->y = static_cast<std::int16_t>(ball->y < TOP ? TOP : 200 - 16);
    }
    ball->user_3 = static_cast<std::int16_t>(ball->user_3 + 1);
    if (ball->state > 0) ball->state--;
    ball->current_frame =
        static_cast<std::int16_t>(ball->state ? FLASH_FRAME : (ball->user_3 / 4) % ROLL_FRAMES);
}

// Two balls that touch and are closing in trade their speeds.
static void collide(sprite_typ* a, sprite_typ* b) {
    int dx, dy, dvx, dvy;
    std::int16_t t;

    if (!Sprite_collision(a, b)) return;
    dx = b->x - a->x;
    dy = b->y - a->y;
    dvx = b->user_1 - a->user_1;
    dvy = b->user_2 - a->user_2;
    if (dx * dvx + dy * dvy >= 0) return;
    t = a->user_1, a->user_1 = b->user_1, b->user_1 = t;
    t = a->user_2, a->user_2 = b->user_2, b->user_2 = t;
    a->state = b->state = FLASH_TIME;
    hits++;
}

// One frame: take the balls off, move them, put them back, show it.
static void animate(void) {
    int i, j;

    for (i = NUM_BALLS - 1; i >= 0; i--)
        Erase_Sprite(&balls[i]);
    for (i = 0; i < NUM_BALLS; i++)
        move_ball(&balls[i]);
    for (i = 0; i < NUM_BALLS; i++)
        for (j = i + 1; j < NUM_BALLS; j++)
            collide(&balls[i], &balls[j]);
    for (i = 0; i < NUM_BALLS; i++)
        Behind_Sprite(&balls[i]);
    for (i = 0; i < NUM_BALLS; i++)
        Draw_Sprite(&balls[i]);
    wait_frame();
    Show_Double_Buffer(double_buffer);
    status_line("SPRITES");
}

// Frames that only wait, as long as Esc is not pressed.
static int pause_frames(int frames) {
    while (frames-- > 0) {
        wait_frame();
        if (esc_pressed()) return 1;
    }
    return 0;
}

static void set_sheet_palette(void) {
    int index;
    for (index = 0; index < 256; index++)
        SetPaletteRegister(static_cast<std::int16_t>(index), &sheet.palette[index]);
}

static void finish(int status) {
    int i;
    for (i = 0; i < NUM_BALLS; i++)
        Sprite_Delete(&balls[i]);
    DeletePCX(&sheet);
    Delete_doublebuffer();
    SetVideoMode(3);
    exit(status);
}

int main(int argc, char* argv[]) {
    const char* name = "SPRITES.PCX";
    int frame;

    if (argc > 1 && (argv[1][0] == '/' || argv[1][0] == '-') && argv[1][1] == '?') {
        printf("\nDEMO: TESSERA's sprites, ROM-font text, fade and dissolve\n");
        printf("\nUSAGE: DEMO [sheet.pcx]    (default SPRITES.PCX)    Esc quits\n\n");
        exit(0);
    }
    if (argc > 1) name = argv[1];

    InitPCX(&sheet);
    if (LoadPCX(name, &sheet, 0) == 1) {
        printf("\nCannot open the sprite sheet %s\n\n", name);
        DeletePCX(&sheet);
        exit(1);
    }
    if (!Init_Double_Buffer(200)) {
        printf("\nNot enough memory for the double buffer\n\n");
        DeletePCX(&sheet);
        exit(1);
    }

    SetVideoMode(19);
    set_sheet_palette();
    draw_background();
    make_balls();

    for (;;) {
        for (frame = 0; frame < SPRITE_SECONDS * FRAMES_PER_SECOND; frame++) {
            animate();
            if (esc_pressed()) finish(0);
        }

        // The palette goes dark; entry 255, the white of the text, stays.
        status_line("FADE");
        fade_vga();
        if (pause_frames(FRAMES_PER_SECOND / 2)) finish(0);

        // The picture comes back and dissolves into black.
        set_sheet_palette();
        Show_Double_Buffer(double_buffer);
        status_line("DISSOLVE");
        if (pause_frames(FRAMES_PER_SECOND / 2)) finish(0);
        pixel_fade(0);
        status_line("DISSOLVED");
        if (pause_frames(FRAMES_PER_SECOND)) finish(0);
    }
}
