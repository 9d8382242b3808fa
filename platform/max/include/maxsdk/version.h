// The application release a build compiles against: ORV_MAX_VERSION (2018 to 2024) selects the
// SDK version constant that a plug-in reports.
#pragma once

#ifndef ORV_MAX_VERSION
#error "define ORV_MAX_VERSION (2018 .. 2024)"
#endif

#if ORV_MAX_VERSION == 2018
#define MAX_RELEASE 20000
#define MAX_API_NUM 50
#elif ORV_MAX_VERSION == 2019
#define MAX_RELEASE 21000
#define MAX_API_NUM 52
#elif ORV_MAX_VERSION == 2020
#define MAX_RELEASE 22000
#define MAX_API_NUM 55
#elif ORV_MAX_VERSION == 2021
#define MAX_RELEASE 23000
#define MAX_API_NUM 57
#elif ORV_MAX_VERSION == 2022
#define MAX_RELEASE 24000
#define MAX_API_NUM 60
#elif ORV_MAX_VERSION == 2023
#define MAX_RELEASE 25000
#define MAX_API_NUM 62
#elif ORV_MAX_VERSION == 2024
#define MAX_RELEASE 26000
#define MAX_API_NUM 64
#else
#error "unsupported ORV_MAX_VERSION"
#endif

#define MAX_SDK_REV 0
// Release in the upper 16 bits, API number in the next 8, SDK revision in the lowest 8.
#define VERSION_3DSMAX ((static_cast<unsigned long>(MAX_RELEASE) << 16) | (MAX_API_NUM << 8) | MAX_SDK_REV)
