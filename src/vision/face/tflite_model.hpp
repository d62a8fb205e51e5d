#pragma once
// A TFLite model file read into plain records: tensors, operators and their options.
// Only what the network builder uses is kept; the model owns the file's bytes and
// hands out views of constant data.
#include "vision/face/flatbuffer.hpp"
#include "vision/face/flexbuffer.hpp"

#include <string>
#include <vector>

namespace orvane::vision::face {

// The builtin operator codes of the TFLite schema that the builder knows.
enum BuiltinOp : int {
    OP_ADD = 0,
    OP_CONCATENATION = 2,
    OP_CONV_2D = 3,
    OP_DEPTHWISE_CONV_2D = 4,
    OP_DEQUANTIZE = 6,
    OP_MAX_POOL_2D = 17,
    OP_MUL = 18,
    OP_RELU = 19,
    OP_RELU6 = 21,
    OP_RESHAPE = 22,
    OP_RESIZE_BILINEAR = 23,
    OP_CUSTOM = 32,
    OP_PAD = 34,
    OP_STRIDED_SLICE = 45,
    OP_PRELU = 54,
};

enum TensorType : int { TENSOR_FLOAT32 = 0, TENSOR_FLOAT16 = 1, TENSOR_INT32 = 2 };

enum Padding : int { PADDING_SAME = 0, PADDING_VALID = 1 };
enum Activation : int { ACTIVATION_NONE = 0, ACTIVATION_RELU = 1, ACTIVATION_RELU6 = 3 };

struct TfliteTensor {
    std::vector<int> shape;
    int type = TENSOR_FLOAT32;
    std::string name;
    Bytes data;  // empty for activations
};

// The option fields of every option table the builder reads, at the schema defaults.
struct OperatorOptions {
    int padding = PADDING_SAME;
    int stride_w = 1;
    int stride_h = 1;
    int dilation_w = 1;
    int dilation_h = 1;
    int filter_w = 1;
    int filter_h = 1;
    int depth_multiplier = 1;
    int activation = ACTIVATION_NONE;
    int axis = 0;
    std::vector<int> new_shape;
    int begin_mask = 0;
    int end_mask = 0;
    int ellipsis_mask = 0;
    int new_axis_mask = 0;
    int shrink_axis_mask = 0;
    bool align_corners = false;
    bool half_pixel_centers = false;
};

struct TfliteOperator {
    int code = 0;              // BuiltinOp, or another builtin code the builder rejects
    std::string custom_code;   // for OP_CUSTOM
    int version = 1;
    std::vector<int> inputs;   // -1: an absent optional input
    std::vector<int> outputs;
    OperatorOptions options;
    FlexMap custom_options;

    // "CONV_2D", "CUSTOM 'TransformLandmarks'" or "builtin operator 42".
    std::string display_name() const;
};

class TfliteModel {
public:
    // Parses a model file; raises InvalidValueError naming `name` when it is damaged or
    // not a TFLite model.
    TfliteModel(std::vector<std::uint8_t> bytes, const std::string& name);
    TfliteModel(const TfliteModel&) = delete;
    TfliteModel& operator=(const TfliteModel&) = delete;

    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    const std::vector<TfliteTensor>& tensors() const { return tensors_; }
    const std::vector<TfliteOperator>& operators() const { return operators_; }
    const std::vector<int>& inputs() const { return inputs_; }
    const std::vector<int>& outputs() const { return outputs_; }
    const TfliteTensor& tensor(int index) const;

private:
    void parse();

    std::vector<std::uint8_t> bytes_;
    std::string name_;
    std::string description_;
    std::vector<TfliteTensor> tensors_;
    std::vector<TfliteOperator> operators_;
    std::vector<int> inputs_;
    std::vector<int> outputs_;
};

}  // namespace orvane::vision::face
