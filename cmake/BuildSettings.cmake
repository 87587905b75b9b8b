# Deployment values. They are settings, never written in the source: pass them with -D.
# The test environment points at the stand-in service on loopback (devservice/).
set(ZV_ENVIRONMENT "test" CACHE STRING "Service environment: prod or test")
set(ZV_DEMO_PORT "8765" CACHE STRING "Loopback port of the stand-in service in the test environment")
set(ZV_PROD_CONSOLE_HOST "" CACHE STRING "Production console origin, e.g. https://console.example")
set(ZV_PROD_ASSET_HOST "" CACHE STRING "Production asset origin")
set(ZV_PROD_PRODUCT_SITE "" CACHE STRING "Production product site origin")
set(ZV_PROD_SDK_KEY "" CACHE STRING "Engine-SDK AES key of the production service")
set(ZV_TEST_SDK_KEY "" CACHE STRING "Engine-SDK AES key of the test service (default: the stand-in's, read from devservice/test-key)")
set(ZV_URL_SCHEME "zorvaneai" CACHE STRING "URL scheme of the browser sign-in return")

if(ZV_TEST_SDK_KEY STREQUAL "")
  file(STRINGS ${PROJECT_SOURCE_DIR}/devservice/test-key ZV_TEST_SDK_KEY LIMIT_COUNT 1)
endif()
set(ZV_TEST_ORIGIN "http://127.0.0.1:${ZV_DEMO_PORT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildSettings.h.in ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
