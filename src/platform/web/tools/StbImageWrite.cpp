// stb's PNG writer for the icon drawer built for node (Debian's libstb holds it natively).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
