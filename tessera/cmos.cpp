// The CMOS clock and packed BCD: date and time read straight from the
// real-time clock's registers.
#include "TESSERA.h"
#include "dos/dos.h"

namespace tessera {

using namespace dos;

namespace {
char date_text[11] = "mm-dd-ccyy";
char time_text[9] = "hh:mm:ss";

// BCD_ASC's word stored little-endian: tens digit first, then units.
void put_digits(char* at, std::uint8_t bcd) {
    const std::uint16_t w = BCD_ASC(bcd);
    at[0] = static_cast<char>(w & 0xFF);
    at[1] = static_cast<char>(w >> 8);
}
} // namespace

std::uint16_t BCD_ASC(std::uint8_t bcd) {
    const unsigned first = (bcd >> 4) + 0x30u, second = (bcd & 0x0Fu) + 0x30u;
    return static_cast<std::uint16_t>(first + 256u * second);
}

std::uint16_t BCD_Bin(std::uint8_t bcd) {
    return static_cast<std::uint16_t>((bcd >> 4) * 10 + (bcd & 0x0F));
}

std::uint16_t ASC_BCD(std::uint8_t tens, std::uint8_t units) {
    return static_cast<std::uint16_t>(((tens & 0x0F) * 16) + (units & 0x0F));
}

std::uint16_t Bin_BCD(std::uint8_t value) {
    return static_cast<std::uint16_t>((value / 10) * 16 + value % 10);
}

std::uint8_t GetCMOS(std::uint8_t reg) {
    outportb(0x70, reg);
    return inportb(0x71);
}

void PutCMOS(std::uint8_t reg, std::uint8_t value) {
    outportb(0x70, reg);
    outportb(0x71, value);
}

char* H_today_date() {
    const std::uint8_t month = GetCMOS(0x08), day = GetCMOS(0x07), century = GetCMOS(0x32),
                       year = GetCMOS(0x09);
    put_digits(date_text + 0, month);
    put_digits(date_text + 3, day);
    put_digits(date_text + 6, century);
    put_digits(date_text + 8, year);
    return date_text;
}

char* H_Rtime() {
    const std::uint8_t hours = GetCMOS(0x04), minutes = GetCMOS(0x02), seconds = GetCMOS(0x00);
    put_digits(time_text + 0, hours);
    put_digits(time_text + 3, minutes);
    put_digits(time_text + 6, seconds);
    return time_text;
}

} // namespace tessera
