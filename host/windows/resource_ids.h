#pragma once

// Resource ids of the VELDO+ program, shared by the resource script and the code.
#define VELDO_ICON_ID 101
