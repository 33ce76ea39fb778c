#include "examples/example_tree.h"

#include "model/model_writer.h"

namespace depcheck {

namespace {

// Ship.vxm, the model to check: textures named bare and with their
// extension, a shader, and two sub-models, one named bare.
std::string ship() {
  ModelWriter model;
  model.chunk(kTagHand, std::string(8, '\0'));
  model.strings({"Textures\\hull", "Textures\\Deck.MIP", "water", "wheel", "Turret.vxm", "sail"});
  model.chunk(kTagXyzs, std::string(24, '\x01'));
  model.primitives({
      textureRecord(model.offsetOf("Textures\\hull")),
      srbRecord(model.offsetOf("water")),
      subModelRecord(model.offsetOf("wheel")),
      {5, 0, 17, 1, model.offsetOf("sail")},  // a texture list of one
  });
  return model.bytes();
}

// wheel.vxm names hub.vxm, which names wheel.vxm back: a cycle.
std::string wheel() {
  ModelWriter model;
  model.strings({"Textures\\rim", "hub"});
  model.primitives(
      {{5, 0, 5, model.offsetOf("Textures\\rim"), 0}, subModelRecord(model.offsetOf("hub"))});
  return model.bytes();
}

std::string hub() {
  ModelWriter model;
  model.strings({"bolt.mip", "wheel"});
  model.primitives({subModelRecord(model.offsetOf("wheel"))});
  return model.bytes();
}

// Turret.vxm shares the hull texture and names a gun model that is missing.
std::string turret() {
  ModelWriter model;
  model.strings({"gun", "textures\\HULL"});
  model.primitives(
      {subModelRecord(model.offsetOf("gun")), textureRecord(model.offsetOf("textures\\HULL"))});
  model.chunk(kTagNorm, std::string(12, '\0'));
  return model.bytes();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> exampleTree() {
  return {
      {"Ship.vxm", ship()},
      {"Textures/Hull.mip", "texture"},
      {"Textures/Deck.mip", "texture"},
      {"Textures/rim.mip", "texture"},
      {"water.srb", "shader"},
      {"wheel.vxm", wheel()},
      {"hub.vxm", hub()},
      {"bolt.mip", "texture"},
      {"Turret.vxm", turret()},
  };
}

}  // namespace depcheck
