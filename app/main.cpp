#include "app/app.h"

int main(int argc, char* argv[]) {
    return KTR218user_Main(argc, argv);
}
