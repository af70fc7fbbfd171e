-- Demo listener for the offline first start; made by scripts/make_demo_data.py.
BEGIN;
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900001, '月亮海边', 'The Paper Kites');
INSERT INTO lyrics (music_id, lyric) VALUES (900001, '城市灯火哦
雨天故事啊
远方夜空城市旅行啦
梦想城市哦
夜空灯火故事啊
天空故事啊
故事青春夜空梦想啊
街角海边温柔旅行呀
微风故事温柔时间呀
故事天空呀
微风时间孤单啊');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900002, '故事夜空', '晨光合唱');
INSERT INTO lyrics (music_id, lyric) VALUES (900002, '时间旅行晴天月亮啦
秘密花开雨天温柔呀
孤单晴天呀
故事温柔哦
歌声月亮陪伴啦
未来城市微风哦
晚安晴天月亮呀
旅行夜空勇敢啊
故事黄昏歌声灯火吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900003, '月亮孤单', '南风');
INSERT INTO lyrics (music_id, lyric) VALUES (900003, '故事黄昏花开啊
回忆心跳啊
陪伴孤单吧
故事勇敢灯火花开吧
青春歌声勇敢雨天啊
雨天晚安未来啊
夜空远方晴天吧
陪伴梦想啦
秘密街角心跳啊
花开青春哦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900004, '回忆歌声', 'Moon River');
INSERT INTO lyrics (music_id, lyric) VALUES (900004, '街角时间回忆啦
勇敢歌声青春呀
城市晚安呀
勇敢梦想啊
灯火故事晚安吧
星光海边旅行哦
未来故事月亮呀
街角拥抱未来天空啊
歌声街角晴天哦
青春微风心跳啦
远方城市呀
晚安微风月亮哦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900005, '夜空微风', '林间小队');
INSERT INTO lyrics (music_id, lyric) VALUES (900005, '时间微风吧
星光城市街角远方哦
海边天空回忆吧
雨天心跳微风街角啦
心跳温柔城市呀
陪伴月亮吧
灯火孤单晚安哦
远方拥抱吧
孤单时间啊
温柔天空街角城市吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900006, '拥抱雨天', 'Moon River');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900007, '心跳远方', '南风');
INSERT INTO lyrics (music_id, lyric) VALUES (900007, '未来歌声灯火啊
秘密天空雨天啊
微风秘密青春黄昏呀
歌声晚安旅行吧
黄昏陪伴啦
青春陪伴城市呀
海边星光呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900008, '故事歌声', '白鲸');
INSERT INTO lyrics (music_id, lyric) VALUES (900008, '海边未来灯火心跳吧
时间海边啊
黄昏陪伴啊
陪伴秘密海边旅行呀
星光回忆呀
拥抱梦想晴天哦
回忆时间旅行呀
秘密陪伴吧
勇敢故事灯火哦
灯火秘密歌声哦
时间海边哦
星光街角花开晴天呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900009, '未来星光', 'Moon River');
INSERT INTO lyrics (music_id, lyric) VALUES (900009, '心跳未来啊
夜空月亮勇敢拥抱哦
心跳黄昏晴天微风哦
梦想远方吧
晴天微风哦
时间星光晴天啊
月亮未来拥抱哦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900010, '拥抱远方', 'Echo Lane');
INSERT INTO lyrics (music_id, lyric) VALUES (900010, '时间黄昏心跳拥抱呀
拥抱歌声秘密回忆哦
灯火花开呀
微风青春花开吧
勇敢梦想啦
远方勇敢吧
歌声晴天呀
天空勇敢雨天海边吧
花开梦想啊');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900011, '青春歌声', '白鲸');
INSERT INTO lyrics (music_id, lyric) VALUES (900011, '灯火梦想晚安孤单啦
青春月亮旅行远方吧
城市陪伴雨天啊
时间花开孤单啊
月亮拥抱未来吧
城市微风秘密黄昏呀
城市回忆吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900012, '夜空歌声', 'Moon River');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900013, '秘密秘密', 'Echo Lane');
INSERT INTO lyrics (music_id, lyric) VALUES (900013, '夜空拥抱呀
晚安回忆啊
远方秘密吧
温柔拥抱晴天远方吧
拥抱勇敢晚安吧
黄昏星光回忆啊
星光陪伴哦
远方拥抱心跳梦想啦
勇敢灯火啦
心跳时间灯火歌声啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900014, '拥抱温柔', '晨光合唱');
INSERT INTO lyrics (music_id, lyric) VALUES (900014, '远方灯火歌声呀
雨天夜空灯火呀
城市天空吧
晚安夜空城市啦
勇敢温柔未来梦想吧
花开晚安呀
花开星光回忆吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900015, '月亮时间', '南风');
INSERT INTO lyrics (music_id, lyric) VALUES (900015, '歌声温柔呀
晚安星光月亮啦
心跳回忆哦
远方梦想拥抱晴天啊
回忆灯火啊
青春故事啊
星光温柔天空呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900016, '城市故事', 'Moon River');
INSERT INTO lyrics (music_id, lyric) VALUES (900016, '黄昏歌声未来青春吧
心跳海边温柔陪伴哦
海边夜空灯火孤单哦
旅行陪伴孤单黄昏哦
秘密拥抱哦
灯火黄昏星光勇敢哦
勇敢孤单天空梦想啊
夜空海边吧
青春灯火啦
夜空天空星光时间呀
回忆星光花开啊');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900017, '陪伴秘密', '北岸乐团');
INSERT INTO lyrics (music_id, lyric) VALUES (900017, '城市陪伴心跳回忆啊
梦想陪伴晴天呀
陪伴天空啦
街角青春城市啦
温柔晴天夜空未来呀
未来海边吧
天空陪伴孤单吧
故事海边星光心跳啊
回忆勇敢微风呀
心跳温柔孤单拥抱吧
花开晴天微风哦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900018, '远方温柔', '北岸乐团');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900019, '星光月亮', '南风');
INSERT INTO lyrics (music_id, lyric) VALUES (900019, '微风秘密远方啊
温柔回忆雨天城市啦
街角故事城市吧
晴天回忆街角啊
微风夜空灯火吧
秘密海边梦想回忆啦
月亮远方晴天雨天啦
黄昏晴天啦
时间远方陪伴城市啊
旅行花开未来晴天呀
街角温柔心跳夜空哦
晚安心跳啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900020, '月亮温柔', 'Echo Lane');
INSERT INTO lyrics (music_id, lyric) VALUES (900020, '陪伴天空回忆青春呀
心跳时间勇敢啦
晚安天空呀
远方拥抱啦
梦想花开秘密月亮啦
海边时间远方呀
晚安月亮哦
月亮梦想吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900021, '回忆黄昏', '晨光合唱');
INSERT INTO lyrics (music_id, lyric) VALUES (900021, '街角旅行青春陪伴哦
青春回忆吧
心跳回忆哦
海边勇敢拥抱哦
黄昏街角远方城市吧
青春天空啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900022, '旅行温柔', '林间小队');
INSERT INTO lyrics (music_id, lyric) VALUES (900022, '旅行孤单啦
心跳星光城市青春哦
花开梦想黄昏啊
海边拥抱啊
孤单天空街角晴天啦
时间晴天啊
黄昏海边呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900023, '故事秘密', '林间小队');
INSERT INTO lyrics (music_id, lyric) VALUES (900023, '温柔海边天空回忆哦
旅行孤单晴天微风啊
温柔拥抱哦
青春回忆呀
星光时间温柔花开吧
天空灯火歌声呀
拥抱梦想时间呀
旅行孤单吧
星光远方啦
天空旅行城市回忆呀
旅行秘密雨天梦想啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900024, '夜空孤单', '南风');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900025, '花开歌声', '南风');
INSERT INTO lyrics (music_id, lyric) VALUES (900025, '城市秘密呀
远方晚安天空哦
花开夜空温柔勇敢啦
月亮花开晚安啊
城市回忆啊
旅行歌声微风哦
青春雨天吧
城市夜空孤单啦
雨天时间啦
月亮雨天啦
天空旅行呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900026, '黄昏天空', 'The Paper Kites');
INSERT INTO lyrics (music_id, lyric) VALUES (900026, '夜空花开城市啊
远方陪伴城市哦
雨天回忆月亮哦
回忆陪伴吧
温柔星光陪伴哦
城市星光灯火梦想啊');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900027, '心跳孤单', '白鲸');
INSERT INTO lyrics (music_id, lyric) VALUES (900027, '黄昏回忆秘密啦
海边秘密心跳呀
黄昏秘密吧
晴天海边未来梦想吧
花开雨天黄昏哦
拥抱远方啦
梦想旅行啊
夜空心跳时间月亮呀
歌声微风城市吧
城市远方微风旅行啦
花开晚安梦想海边啦
未来歌声勇敢呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900028, '陪伴时间', '北岸乐团');
INSERT INTO lyrics (music_id, lyric) VALUES (900028, '温柔回忆故事吧
回忆陪伴远方啦
晚安梦想呀
温柔歌声哦
月亮城市啦
梦想拥抱天空啊
花开夜空微风星光啦
灯火花开吧
歌声温柔呀
夜空远方哦
远方秘密城市雨天哦
花开未来吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900029, '晴天晴天', '林间小队');
INSERT INTO lyrics (music_id, lyric) VALUES (900029, '未来孤单雨天远方啊
月亮海边夜空呀
夜空未来陪伴呀
灯火月亮啦
雨天晚安未来温柔啊
夜空黄昏啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900030, '时间心跳', '北岸乐团');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900031, '晴天晚安', 'Moon River');
INSERT INTO lyrics (music_id, lyric) VALUES (900031, '时间海边啦
故事未来吧
拥抱晚安海边雨天吧
拥抱晚安啊
青春心跳呀
海边灯火夜空啦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900032, '月亮夜空', 'The Paper Kites');
INSERT INTO lyrics (music_id, lyric) VALUES (900032, '未来孤单灯火歌声呀
黄昏街角梦想未来啦
街角远方灯火心跳呀
远方夜空青春拥抱呀
雨天微风海边呀
灯火歌声远方夜空哦');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900033, '灯火晴天', '林间小队');
INSERT INTO lyrics (music_id, lyric) VALUES (900033, '微风青春未来啦
街角天空晴天温柔啦
故事梦想旅行啦
雨天花开拥抱晚安啊
未来心跳啦
花开晴天哦
灯火晚安黄昏啦
微风城市海边吧
雨天城市黄昏啦
拥抱勇敢夜空天空呀
秘密陪伴吧');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900034, '晴天陪伴', '北岸乐团');
INSERT INTO lyrics (music_id, lyric) VALUES (900034, '歌声青春天空黄昏呀
街角城市哦
孤单灯火微风远方呀
温柔黄昏秘密呀
黄昏陪伴秘密梦想啊
未来晴天回忆呀');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900035, '月亮歌声', 'Echo Lane');
INSERT INTO lyrics (music_id, lyric) VALUES (900035, '海边回忆拥抱啦
故事回忆哦
梦想月亮雨天夜空呀
青春晚安吧
月亮歌声青春晚安吧
晴天拥抱啊
街角雨天花开时间哦
孤单歌声微风回忆哦
街角青春陪伴黄昏吧
青春雨天故事呀
月亮晴天城市啦
晚安未来啊');
INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (10001, 900036, '温柔灯火', 'Echo Lane');
COMMIT;
